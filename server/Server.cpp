#include "server/Server.h"

#include "engine/base/Log.h"
#include "engine/crypto/Crypto.h"
#include "protocol/Protocol.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef TQ_BUILD_CONTENT_DIR
#define TQ_BUILD_CONTENT_DIR TQ_CONTENT_DIR
#endif

namespace server {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct RequestContext {
    std::chrono::steady_clock::time_point start{};
    std::int64_t player = 0;
    int ret = 0;
};
thread_local RequestContext tContext;

std::optional<std::string> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            const int h = HexValue(s[i + 1]), l = HexValue(s[i + 2]);
            if (h < 0 || l < 0) return std::nullopt;
            out.push_back(static_cast<char>(h * 16 + l));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::optional<std::string> SessionCookie(const httplib::Request& req) {
    std::optional<std::string> found;
    for (auto [it, end] = req.headers.equal_range("Cookie"); it != end; ++it) {
        std::string_view h = it->second;
        while (!h.empty()) {
            const auto semi = h.find(';');
            std::string_view part = h.substr(0, semi);
            h = semi == std::string_view::npos ? std::string_view() : h.substr(semi + 1);
            while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
            if (part.rfind("SESSION=", 0) == 0) found = std::string(part.substr(8));
        }
    }
    return found;
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

int HttpStatusFor(int ret) {
    switch (ret) {
        case kOk: case kRefused: return 200;
        case kBadRequest: return 400;
        case kBadSign: return 401;
        case kNoSession: return 403;
        case kNotFound: return 404;
        case kBadMethod: return 405;
        case kTooLarge: return 413;
        case kKeyReused: return 422;
        default: return 500;
    }
}

std::string SessionDigest(const std::string& token) { return engine::crypto::ToHex(engine::crypto::Sha256(token)); }

// Why a port cannot be bound, in words an operator understands.
std::string BindProblem(const std::string& host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::strerror(errno);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string why;
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        why = "not an IPv4 address";
    } else if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        why = errno == EADDRINUSE ? "the port is already in use" : std::strerror(errno);
    } else {
        why = "the address cannot be listened on";
    }
    ::close(fd);
    return why;
}

}  // namespace

std::string DefaultContentDir() { return TQ_CONTENT_DIR; }
std::string DefaultSongsDir() { return std::string(TQ_BUILD_CONTENT_DIR) + "/songs"; }

std::optional<Form> ParseUrlEncodedForm(const std::string& body) {
    Form form;
    std::string_view rest = body;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        std::string_view piece = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (piece.empty()) continue;
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos || eq == 0) return std::nullopt;
        auto name = Unescape(piece.substr(0, eq));
        auto value = Unescape(piece.substr(eq + 1));
        if (!name || !value || name->empty()) return std::nullopt;
        if (!form.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
    }
    return form;
}

Server::Server(ServerSettings settings, const Clock* clock)
    : settings_(std::move(settings)), clock_(clock ? clock : &systemClock_) {
    if (settings_.contentDir.empty()) settings_.contentDir = DefaultContentDir();
    if (settings_.songsDir.empty()) settings_.songsDir = DefaultSongsDir();
    if (settings_.keysFile.empty()) settings_.keysFile = (fs::path(settings_.dataDir) / "keys.json").string();
}

Server::~Server() { Stop(); }

std::optional<std::string> Server::Start() {
    if (running_) return "the server is already running";
    try {
        store_ = std::make_unique<Store>(settings_.dataDir);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    bool created = false;
    if (auto err = LoadOrCreateKeys(settings_.keysFile, &keys_, &created)) return err;
    if (created) engine::log::Info("created new keys in {}", settings_.keysFile);

    const fs::path content = settings_.contentDir;
    auto config = ReadFile(content / "config" / "config.json");
    if (!config) return "cannot read " + (content / "config" / "config.json").string();
    std::string why;
    auto tables = ConfigTables::Parse(*config, &why);
    if (!tables) return (content / "config" / "config.json").string() + " is malformed: " + why;
    configText_ = *config;
    if (auto err = Catalogue::Load((content / "songs" / "catalogue.json").string(), &catalogue_)) return err;
    policyHtml_ = ReadFile(content / "web" / "policy.html").value_or("");
    serviceHtml_ = ReadFile(content / "web" / "service.html").value_or("");
    if (policyHtml_.empty() || serviceHtml_.empty()) engine::log::Warning("policy pages missing under {}", (content / "web").string());
    if (!fs::exists(settings_.songsDir)) engine::log::Warning("song folder {} does not exist yet", settings_.songsDir);

    game_ = std::make_unique<Game>(*store_, std::move(*tables), settings_.rules, *clock_);
    http_ = std::make_unique<httplib::Server>();
    http_->new_task_queue = [n = std::max(1, settings_.threads)] { return new httplib::ThreadPool(static_cast<std::size_t>(n)); };
    // Address reuse for quick restarts, but no shared ports: a second server must fail to bind.
    http_->set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http_->set_tcp_nodelay(true);
    http_->set_payload_max_length(settings_.maxBodyBytes);
    http_->set_keep_alive_max_count(1000);
    http_->set_read_timeout(10, 0);
    // Idle kept-alive connections are closed soon, so that a stop does not wait long for them.
    http_->set_keep_alive_timeout(1);
    Routes();

    if (settings_.port < 0 || settings_.port > 65535) return "port " + std::to_string(settings_.port) + " is not a valid port";
    if (settings_.port == 0) {
        port_ = http_->bind_to_any_port(settings_.listen);
        if (port_ <= 0) return "cannot listen on " + settings_.listen + ": " + BindProblem(settings_.listen, 0);
    } else {
        if (!http_->bind_to_port(settings_.listen, settings_.port))
            return "cannot listen on " + settings_.listen + ":" + std::to_string(settings_.port) + ": " +
                   BindProblem(settings_.listen, settings_.port);
        port_ = settings_.port;
    }
    running_ = true;
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // A stop() that comes before the listening loop has started would be lost and the loop would
    // never end, so the server only counts as started once it is listening.
    for (int i = 0; i < 5000 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::nullopt;
}

void Server::Stop() {
    if (!running_) return;
    running_ = false;
    http_->stop();
    if (thread_.joinable()) thread_.join();
    game_.reset();
    store_->Close();
    store_.reset();
}

void Server::Send(httplib::Response& res, const Reply& r) {
    tContext.player = r.player;
    tContext.ret = r.ret;
    res.status = HttpStatusFor(r.ret);
    res.set_content(r.Envelope().dump(), "application/json; charset=utf-8");
}

void Server::Routes() {
    auto& s = *http_;
    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        tContext = RequestContext{std::chrono::steady_clock::now(), 0, 0};
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        Reply r = res.status == 404 ? Reply::Fail(kNotFound, "接口不存在")
                : res.status == 405 ? Reply::Fail(kBadMethod, "请求方式错误")
                : res.status == 413 ? Reply::Fail(kTooLarge, "请求内容过大")
                : res.status < 500  ? Reply::Fail(kBadRequest, "请求格式错误")
                                    : Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
        tContext.ret = r.ret;
        res.set_content(r.Envelope().dump(), "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const auto start = tContext.start.time_since_epoch().count() ? tContext.start : std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const std::string player = tContext.player ? std::to_string(tContext.player) : std::string("-");
        const int ret = tContext.ret ? tContext.ret : res.status;
        engine::log::Info("{} {} player={} ret={} status={} {:.1f}ms", req.method, req.path, player, ret, res.status, ms);
        tContext = RequestContext{};
    });

    std::vector<std::string> posts = Game::PlayerPaths();
    posts.push_back("/login");
    for (const auto& path : posts)
        s.Post(path, [this, path](const httplib::Request& req, httplib::Response& res) { Send(res, Signed(req, res, path)); });
    posts.push_back("/common/initialize/info");
    posts.push_back("/report/behavior");
    s.Post("/common/initialize/info", [this](const httplib::Request& req, httplib::Response& res) { Send(res, InitInfo(req)); });
    s.Post("/report/behavior", [this](const httplib::Request& req, httplib::Response& res) { Report(req, res); });

    std::vector<std::string> gets = {"/game-music/config/music.json", "/game-music/config/config.json",
                                     "/policy.html", "/service.html", "/healthz"};
    s.Get("/game-music/config/music.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(catalogue_.MusicJson().dump(), "application/json; charset=utf-8");
    });
    s.Get("/game-music/config/config.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(configText_, "application/json; charset=utf-8");
    });
    s.Get("/policy.html", [this](const httplib::Request&, httplib::Response& res) { res.set_content(policyHtml_, "text/html; charset=utf-8"); });
    s.Get("/service.html", [this](const httplib::Request&, httplib::Response& res) { res.set_content(serviceHtml_, "text/html; charset=utf-8"); });
    s.Get("/healthz", [](const httplib::Request&, httplib::Response& res) { res.set_content("{\"status\":\"ok\"}", "application/json"); });
    s.Get(R"(/music/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) { ServeSong(req, res); });

    // The right path with the wrong method is a 405, not a 404.
    auto wrongMethod = [this](const httplib::Request&, httplib::Response& res) { Send(res, Reply::Fail(kBadMethod, "请求方式错误")); };
    for (const auto& path : posts) s.Get(path, wrongMethod);
    for (const auto& path : gets) s.Post(path, wrongMethod);
    s.Post(R"(/music/([^/]+))", wrongMethod);
    auto other = [posts, gets, this](const httplib::Request& req, httplib::Response& res) {
        const bool known = std::find(posts.begin(), posts.end(), req.path) != posts.end() ||
                           std::find(gets.begin(), gets.end(), req.path) != gets.end() || req.path.rfind("/music/", 0) == 0;
        Send(res, known ? Reply::Fail(kBadMethod, "请求方式错误") : Reply::Fail(kNotFound, "接口不存在"));
    };
    s.Put(R"(/.*)", other);
    s.Delete(R"(/.*)", other);
    s.Patch(R"(/.*)", other);
}

namespace {
// The form of a post: URL-encoded, or multipart for long values. Query strings are not part of it.
std::optional<Form> FormOf(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    if (req.is_multipart_form_data()) {
        Form f;
        for (const auto& [name, part] : req.files)
            if (name.empty() || !f.emplace(name, part.content).second) return std::nullopt;
        return f;
    }
    if (type.empty() && req.body.empty()) return Form{};
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0) return std::nullopt;
    return ParseUrlEncodedForm(req.body);
}
}  // namespace

void Server::SetReplyFault(ReplyFault fault) {
    std::lock_guard lock(faultMutex_);
    replyFault_ = std::move(fault);
}

Reply Server::Signed(const httplib::Request& req, httplib::Response& res, const std::string& path) {
    Reply r = SignedEffects(req, res, path);
    if (r.ret == kOk) {
        std::lock_guard lock(faultMutex_);
        if (replyFault_ && replyFault_(path)) {
            res.headers.erase("Set-Cookie");
            Reply lost = Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
            lost.player = r.player;
            return lost;
        }
    }
    return r;
}

Reply Server::SignedEffects(const httplib::Request& req, httplib::Response& res, const std::string& path) {
    const std::string key = req.get_header_value("Idempotency-Key");
    if (req.has_header("Idempotency-Key") && !ValidRequestKey(key)) return Reply::Fail(kBadRequest, "请求参数错误：Idempotency-Key");
    auto form = FormOf(req);
    if (!form) return Reply::Fail(kBadRequest, "请求格式错误");
    auto signIt = form->find("sign");
    if (signIt == form->end()) return Reply::Fail(kBadSign, "签名错误");
    const std::string sign = signIt->second;
    form->erase(signIt);
    if (!SameText(protocol::CalcSign(*form, keys_.httpKey), sign)) return Reply::Fail(kBadSign, "签名错误");

    if (path == "/login") {
        auto raw = engine::crypto::RandomBytes(32);
        if (!raw) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
        const std::string token = engine::crypto::ToHex(raw.value());
        Reply r = game_->Login(*form, SessionDigest(token), key);
        if (r.ret == kOk) res.set_header("Set-Cookie", "SESSION=" + token + "; Path=/; HttpOnly; SameSite=Strict");
        return r;
    }
    auto token = SessionCookie(req);
    if (!token || token->empty()) return Reply::Fail(kNoSession, "登录已失效，请重新进入游戏");
    auto idIt = form->find("playerId");
    if (idIt == form->end()) return Reply::Fail(kNoSession, "登录已失效，请重新进入游戏");
    auto id = ParseInt(idIt->second);
    if (!id) return Reply::Fail(kBadRequest, "请求参数错误：playerId");
    auto owner = game_->SessionPlayer(SessionDigest(*token));
    if (!owner || *owner != *id) {
        Reply r = Reply::Fail(kNoSession, "登录已失效，请重新进入游戏");
        return r;
    }
    return game_->Handle(path, *id, *form, key);
}

Reply Server::InitInfo(const httplib::Request& req) {
    auto form = FormOf(req);
    if (!form) return Reply::Fail(kBadRequest, "请求格式错误");
    auto signIt = form->find("sign");
    if (signIt == form->end()) return Reply::Fail(kBadSign, "签名错误");
    const std::string sign = signIt->second;
    form->erase(signIt);
    if (!SameText(protocol::CalcSign(*form, keys_.httpKey), sign)) return Reply::Fail(kBadSign, "签名错误");
    if (!form->count("channel") || !form->count("version")) return Reply::Fail(kBadRequest, "请求参数错误");
    Reply r;
    r.data = {{"advertising", settings_.hideMode ? 0 : game_->Rules().Advertising(form->at("channel"), form->at("version"))}};
    return r;
}

void Server::Report(const httplib::Request& req, httplib::Response& res) {
    auto answer = [&](const Reply& r) {
        tContext.ret = r.ret;
        res.status = HttpStatusFor(r.ret);
        auto body = protocol::AesEncrypt(r.Envelope().dump(), keys_.aesKey);
        res.set_content(body.value_or(""), "text/plain; charset=utf-8");
    };
    json j;
    try {
        j = json::parse(req.body);
    } catch (...) {
        return answer(Reply::Fail(kBadRequest, "上报内容格式错误"));
    }
    if (!j.is_object()) return answer(Reply::Fail(kBadRequest, "上报内容格式错误"));
    static const char* kKeys[] = {"oaid", "imei", "androidId", "eventType", "realChannel", "packageName",
                                  "version", "channel", "appClient", "projectId"};
    std::map<std::string, std::string> fields;
    for (const char* k : kKeys) {
        if (!j.contains(k) || !j.at(k).is_string()) return answer(Reply::Fail(kBadRequest, std::string("上报内容缺少") + k));
        fields[k] = j.at(k).get<std::string>();
    }
    for (const char* k : {"oaid", "imei", "androidId", "eventType", "realChannel", "packageName"}) {
        auto plain = protocol::AesDecrypt(fields[k], keys_.aesKey);
        if (!plain) return answer(Reply::Fail(kBadRequest, "上报内容无法解密"));
        fields[k] = *plain;
    }
    if (fields["eventType"] != "0" && fields["eventType"] != "6") return answer(Reply::Fail(kBadRequest, "上报事件类型错误"));
    if (fields["packageName"] != "com.vumo.song") return answer(Reply::Fail(kBadRequest, "上报包名错误"));
    if (fields["oaid"].size() > 256 || fields["realChannel"].size() > 32) return answer(Reply::Fail(kBadRequest, "上报内容格式错误"));
    try {
        game_->StoreReport(fields);
    } catch (const std::exception&) {
        return answer(Reply::Fail(kServerError, "服务器繁忙，请稍后再试"));
    }
    answer(Reply());
}

void Server::ServeSong(const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
    const std::string ext = ".mp3";
    const server::Song* song = nullptr;
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        song = catalogue_.SongForFile(name.substr(0, name.size() - ext.size()));
    if (!song) {
        res.status = 404;
        return;
    }
    std::shared_ptr<const std::string> bytes;
    {
        std::lock_guard lock(songMutex_);
        auto it = songCache_.find(song->key);
        if (it != songCache_.end()) bytes = it->second;
    }
    if (!bytes) {
        auto data = ReadFile(fs::path(settings_.songsDir) / (song->key + ".mp3"));
        if (!data) {
            engine::log::Warning("song file {}.mp3 is missing in {}", song->key, settings_.songsDir);
            res.status = 404;
            return;
        }
        bytes = std::make_shared<const std::string>(std::move(*data));
        std::lock_guard lock(songMutex_);
        songCache_[song->key] = bytes;
    }
    res.set_content(*bytes, "audio/mpeg");
}

}  // namespace server
