#pragma once
// The reference game server on one port: the signed game API, the configuration-info switch,
// the configuration files, the songs, the install report, the policy pages and "/healthz".
#include "server/Catalogue.h"
#include "server/Config.h"
#include "server/Game.h"
#include "server/HttpTransport.h"
#include "server/Keys.h"
#include "server/Store.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace server {

// Default content folders of this build.
std::string DefaultContentDir();
std::string DefaultSongsDir();

class Server {
public:
    // clock: the time source of the game rules (nullptr = the system clock).
    explicit Server(ServerSettings settings, const Clock* clock = nullptr);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the store, the keys and the content, binds the port and starts serving on a
    // thread of its own. Returns an error text when the server cannot start.
    std::optional<std::string> Start();
    // Stops accepting, finishes the requests in flight and closes the store.
    void Stop();

    int Port() const { return port_; }
    const std::string& Listen() const { return settings_.listen; }
    const Keys& ServerKeys() const { return keys_; }
    Game& GetGame() { return *game_; }
    const Catalogue& Songs() const { return catalogue_; }

    // Test hook: called with the path after a signed post's effects were committed; when it
    // answers true the reply is replaced by a server error, as if it were lost on the way.
    using ReplyFault = std::function<bool(const std::string& path)>;
    void SetReplyFault(ReplyFault fault);

private:
    void Routes();
    void Dispatch(const HttpRequest& req, HttpResponse& res);
    void Refuse(int status, HttpResponse& res);
    std::string LoggedPath(const HttpRequest& req) const;

    struct Route {
        std::function<void(const HttpRequest&, HttpResponse&)> get, post;
    };
    std::map<std::string, Route> routes_;
    Reply Signed(const HttpRequest& req, HttpResponse& res, const std::string& path);
    Reply SignedEffects(const HttpRequest& req, HttpResponse& res, const std::string& path);
    Reply InitInfo(const HttpRequest& req);
    void Report(const HttpRequest& req, HttpResponse& res);
    void ServeSong(const HttpRequest& req, HttpResponse& res);
    void Send(HttpResponse& res, const Reply& r);

    ServerSettings settings_;
    SystemClock systemClock_;
    const Clock* clock_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Game> game_;
    std::unique_ptr<HttpTransport> http_;
    Keys keys_;
    Catalogue catalogue_;
    std::string configText_, policyHtml_, serviceHtml_;
    std::mutex faultMutex_;
    ReplyFault replyFault_;
    std::mutex songMutex_;
    std::map<std::string, std::shared_ptr<const std::string>> songCache_;
    int port_ = 0;
    bool running_ = false;
};

// Control characters (and "\\") as "\\xNN", so that a logged text cannot start or fake a line.
std::string EscapeForLog(const std::string& text);

// Parses a "multipart/form-data" body of the given Content-Type. Fails without a boundary, on a
// part without a name, or on a repeated name.
std::optional<Form> ParseMultipartForm(const std::string& contentType, const std::string& body);

// Parses an "application/x-www-form-urlencoded" body. Fails on bad escapes, a piece without
// "=", an empty name or a repeated name.
std::optional<Form> ParseUrlEncodedForm(const std::string& body);

}  // namespace server
