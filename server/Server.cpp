/*
 * Runs the game's HTTP front end: it loads keys, configuration and the song catalogue, opens the
 * SQLite or PostgreSQL store, and answers requests by path. Start builds store, game and transport
 * in that order, and Stop takes them down in reverse. The transport hands a request to Dispatch,
 * which picks a song or a route and writes one log line at the end; signed posts pass through
 * Signed and SignedEffects to the game. Handlers leave the player and result code for that log
 * line in a per-thread context, so a request has to stay on one thread from Dispatch to its end.
 */
#include "server/Server.h"

#include "engine/base/Log.h"
#include "engine/crypto/Crypto.h"
#include "protocol/Protocol.h"


#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#ifndef TQ_BUILD_CONTENT_DIR
// Only the default song folder uses this macro, so without a separate build directory the songs
// are looked for under the content directory itself.
#define TQ_BUILD_CONTENT_DIR TQ_CONTENT_DIR
#endif

namespace server {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// What the log line of the current request needs. A start of zero means that no request is inside
// Dispatch on this thread, which is how Refuse tells the two cases apart; player 0 is logged as
// "-", and ret 0 means that no handler set a code.
struct RequestContext {
    std::chrono::steady_clock::time_point start{};
    std::int64_t player = 0;
    int ret = 0;
};
thread_local RequestContext tContext;

// None when the file cannot be opened; an empty file gives an empty string instead. Binary mode
// keeps the bytes as they are, which the mp3 files need.
std::optional<std::string> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Returns 0 to 15, or -1 for a character that is no hex digit; callers must test for -1 before
// doing arithmetic with it.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes URL encoding in one pass: "a%2Bb+c" becomes "a+b c". A decoded character is not looked at
// again, so "%252B" gives "%2B" and not "+".
std::optional<std::string> Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%') {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it,
            // while "%41" has size 3 and passes.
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

// Searches all Cookie headers, split at semicolons with leading spaces dropped, so "a=1;
// SESSION=ab" gives "ab". When SESSION occurs more than once the last one wins; an empty value is
// returned as an empty string, which the caller has to test for.
std::optional<std::string> SessionCookie(const HttpRequest& req) {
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

// Collects the differences of all bytes instead of stopping at the first, so for equal lengths the
// running time does not tell how many leading characters of a signature matched.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

// kRefused goes out as 200 because the request itself was handled; the client learns of the
// refusal from the code in the envelope. A code not listed here becomes 500, so a new one needs
// its own case.
int HttpStatusFor(int ret) {
    switch (ret) {
        case kOk: case kRefused: return 200;
        case kBadRequest: return 400;
        case kBadSign: return 401;
        case kNoSession: return 403;
        case kNotFound: return 404;
        case kBadMethod: return 405;
        case kTooLarge: return 413;
        case kTooMany: return 429;
        case kKeyReused: return 422;
        case kUnavailable: return 503;
        default: return 500;
    }
}

// The store is given this digest in place of the token, so login and the later session lookup must
// both go through here to find the same row.
std::string SessionDigest(const std::string& token) { return engine::crypto::ToHex(engine::crypto::Sha256(token)); }

}  // namespace

std::string DefaultContentDir() { return TQ_CONTENT_DIR; }
std::string DefaultSongsDir() { return std::string(TQ_BUILD_CONTENT_DIR) + "/songs"; }

// Empty pieces are skipped, so "a=1&&b=2" gives two fields, and "a=" gives an empty value. A piece
// without "=", an empty name or a bad escape refuses the whole body rather than dropping one
// field.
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
        // Names are compared after decoding, so "a=1&%61=2" counts as a repeated field and is
        // refused; the signature would otherwise cover only one of the two values.
        if (!form.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
    }
    return form;
}

// Walks the body from delimiter to delimiter; at the top of each round pos stands on a delimiter.
// The form is returned only when the closing one is reached, so a body that was cut short gives
// none and not a partial form.
std::optional<Form> ParseMultipartForm(const std::string& contentType, const std::string& body) {
    auto at = contentType.find("boundary=");
    if (at == std::string::npos) return std::nullopt;
    // 9 is the length of "boundary=". What follows is cut at the next semicolon and then loses its
    // quotes, so boundary="abc"; x=y gives abc.
    std::string boundary = contentType.substr(at + 9);
    boundary = boundary.substr(0, boundary.find(';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty() || boundary.size() > 200) return std::nullopt;
    const std::string delim = "--" + boundary;
    Form form;
    std::size_t pos = body.find(delim);
    if (pos == std::string::npos) return std::nullopt;
    while (true) {
        pos += delim.size();
        if (body.compare(pos, 2, "--") == 0) return form;  // the closing delimiter
        if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;
        pos += 2;
        const auto headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) return std::nullopt;
        std::string name;
        std::string_view head(body.data() + pos, headEnd - pos);
        while (!head.empty()) {
            const auto eol = head.find("\r\n");
            std::string_view line = head.substr(0, eol);
            head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
            // The lower-case copy is only for searching. It has the same length as the line, so
            // positions found in it also hold in the original, from which the name is taken with
            // its case kept.
            std::string lower(line);
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            if (lower.rfind("content-disposition:", 0) != 0) continue;
            const auto n = lower.find("name=\"");
            if (n == std::string::npos) return std::nullopt;
            const auto end = line.find('"', n + 6);
            if (end == std::string_view::npos) return std::nullopt;
            name = std::string(line.substr(n + 6, end - n - 6));
        }
        const auto contentStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter and not to the value, so a
        // value may itself end in a line break without losing it.
        const auto next = body.find("\r\n" + delim, contentStart);
        if (next == std::string::npos || name.empty()) return std::nullopt;
        if (!form.emplace(name, body.substr(contentStart, next - contentStart)).second) return std::nullopt;
        // Steps over the line break found with the delimiter, so that pos again stands on the two
        // dashes, as the top of the loop expects.
        pos = next + 2;
    }
}

// Control characters and the backslash become four characters: a line feed turns into \x0a.
// Escaping the backslash too keeps a literal "\x0a" in the text distinct from an escaped line
// feed. Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
std::string EscapeForLog(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Fills empty paths with defaults; the keys file then lies in the data directory. Without a given
// clock the server uses its own; a given one is kept as a pointer and must outlive the server.
Server::Server(ServerSettings settings, const Clock* clock)
    : settings_(std::move(settings)), clock_(clock ? clock : &systemClock_) {
    if (settings_.contentDir.empty()) settings_.contentDir = DefaultContentDir();
    if (settings_.songsDir.empty()) settings_.songsDir = DefaultSongsDir();
    if (settings_.keysFile.empty()) settings_.keysFile = (fs::path(settings_.dataDir) / "keys.json").string();
}

Server::~Server() { Stop(); }

// Returns none on success, otherwise a text saying what failed. The steps build on each other: the
// game needs the store and the parsed tables, and the routes must be complete before the transport
// starts to serve.
std::optional<std::string> Server::Start() {
    if (running_) return "the server is already running";
    try {
        // The PostgreSQL pool gets the same size as the transport's thread count below, so each
        // request thread can hold a connection at once.
        if (settings_.database.empty())
            store_ = std::make_unique<SqliteStore>(settings_.dataDir);
        else
            store_ = std::make_unique<PgStore>(settings_.database, std::max(1, settings_.threads));
        engine::log::Info("store: {} (schema version {})", store_->Describe(), store_->SchemaVersion());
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
    // Missing pages only cause a warning, and so does a missing song folder, since the game can
    // run without them; configuration and catalogue are required.
    policyHtml_ = ReadFile(content / "web" / "policy.html").value_or("");
    serviceHtml_ = ReadFile(content / "web" / "service.html").value_or("");
    if (policyHtml_.empty() || serviceHtml_.empty()) engine::log::Warning("policy pages missing under {}", (content / "web").string());
    if (!fs::exists(settings_.songsDir)) engine::log::Warning("song folder {} does not exist yet", settings_.songsDir);

    game_ = std::make_unique<Game>(*store_, std::move(*tables), settings_.rules, *clock_);
    TransportLimits limits;
    limits.maxBodyBytes = settings_.maxBodyBytes;
    limits.threads = std::max(1, settings_.threads);
    limits.headerDeadline = std::chrono::milliseconds(settings_.headerDeadlineMillis);
    limits.bodyDeadline = std::chrono::milliseconds(settings_.bodyDeadlineMillis);
    limits.idleTimeout = std::chrono::milliseconds(settings_.idleMillis);
    http_ = std::make_unique<HttpTransport>(
        limits, [this](const HttpRequest& req, HttpResponse& res) { Dispatch(req, res); },
        [this](int status, HttpResponse& res) { Refuse(status, res); });
    Routes();

    if (settings_.port < 0 || settings_.port > 65535) return "port " + std::to_string(settings_.port) + " is not a valid port";
    if (auto why = http_->Bind(settings_.listen, settings_.port)) {
        http_.reset();
        return "cannot listen on " + settings_.listen + ":" + std::to_string(settings_.port) + ": " + *why;
    }
    // Port 0 passes the range check, so the port in use is read back from the transport after
    // binding and not taken from the settings.
    port_ = http_->Port();
    // Set before serving begins, so that the first "/readyz" does not find the server still marked
    // as stopped.
    running_ = true;
    http_->Start();
    return std::nullopt;
}

// Does nothing unless the server is running, so the destructor may call it again after an explicit
// stop. Clearing running_ first makes "/readyz" answer 503 to requests still being served. The
// transport goes before the game and the store because its handlers use both.
void Server::Stop() {
    if (!running_) return;
    running_ = false;
    http_->Stop();
    http_.reset();
    game_.reset();
    store_->Close();
    store_.reset();
}

// Besides writing the reply, notes its player and code for the log line that Dispatch prints at
// the end; a handler that bypasses this has to set them itself.
void Server::Send(HttpResponse& res, const Reply& r) {
    tContext.player = r.player;
    tContext.ret = r.ret;
    res.status = HttpStatusFor(r.ret);
    res.set_content(r.Envelope().dump(), "application/json; charset=utf-8");
}

// Gives a bare HTTP error the same JSON envelope as other replies. The given status is kept and
// not derived again from the code: a 414 carries kBadRequest in the envelope but still goes out as
// 414.
void Server::Refuse(int status, HttpResponse& res) {
    Reply r = status == 404 ? Reply::Fail(kNotFound, "接口不存在")
            : status == 405 ? Reply::Fail(kBadMethod, "请求方式错误")
            : status == 413 ? Reply::Fail(kTooLarge, "请求内容过大")
            : status < 500  ? Reply::Fail(kBadRequest, "请求格式错误")
                            : Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    res.status = status;
    res.set_content(r.Envelope().dump(), "application/json; charset=utf-8");
    if (tContext.start.time_since_epoch().count() == 0) {
        // Never reached the routes (it did not parse): logged without anything it said.
        engine::log::Info("? ? player=- ret={} status={}", r.ret, status);
    } else {
        tContext.ret = r.ret;
    }
}

// The path as the request log shows it: a route of ours, or a placeholder. Nothing the sender
// chose is printed (no forged lines, no tokens).
std::string Server::LoggedPath(const HttpRequest& req) const {
    // A known route is one of our own strings, so it can be printed as it is. A song path is
    // printed only when the catalogue knows the name in front of ".mp3".
    if (routes_.count(req.path)) return req.path;
    if (req.path.rfind("/music/", 0) == 0) {
        const std::string name = req.path.substr(7);
        const std::string ext = ".mp3";
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0 &&
            catalogue_.SongForFile(name.substr(0, name.size() - ext.size())))
            return EscapeForLog(req.path);
        return "/music/(unknown)";
    }
    return "(unknown)";
}

void Server::Dispatch(const HttpRequest& req, HttpResponse& res) {
    tContext = RequestContext{std::chrono::steady_clock::now(), 0, 0};
    // A song path has exactly one non-empty part after "/music/": "/music/a.mp3" qualifies,
    // "/music/" and "/music/x/a.mp3" do not.
    const bool song = req.path.rfind("/music/", 0) == 0 && req.path.size() > 7 && req.path.find('/', 7) == std::string::npos;
    auto route = routes_.find(req.path);
    const bool known = song || route != routes_.end();
    if (!known) {
        Send(res, Reply::Fail(kNotFound, "接口不存在"));
    } else if (req.method == "GET" && song) {
        // The song case comes first and the later branches test for it again, because a song path
        // usually has no entry in routes_ and route must not be dereferenced then.
        ServeSong(req, res);
    } else if (req.method == "GET" && !song && route->second.get) {
        route->second.get(req, res);
    } else if (req.method == "POST" && !song && route->second.post) {
        try {
            route->second.post(req, res);
        } catch (const StoreUnavailable& e) {
            // Before the game operation began (the session lookup): nothing changed.
            engine::log::Warning("{}: {}", LoggedPath(req), e.what());
            // Drops headers a handler may have set before the exception, so that none of them goes
            // out with the failure.
            res.headers.clear();
            Send(res, Reply::Fail(kUnavailable, "服务器繁忙，请稍后再试"));
        }
    } else {
        Send(res, Reply::Fail(kBadMethod, "请求方式错误"));
    }
    // Handlers may set just an error status, as ServeSong does for a missing song; the envelope is
    // added here.
    if (res.status >= 400 && res.body.empty()) Refuse(res.status, res);

    static const std::set<std::string> kMethods = {"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS"};
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tContext.start).count();
    const std::string player = tContext.player ? std::to_string(tContext.player) : std::string("-");
    // Handlers that write their response directly leave ret at 0, and the HTTP status is logged in
    // its place: "/readyz" while not ready logs ret=503.
    const int ret = tContext.ret ? tContext.ret : res.status;
    engine::log::Info("{} {} player={} ret={} status={} {:.1f}ms", kMethods.count(req.method) ? req.method : "?", LoggedPath(req),
                      player, ret, res.status, ms);
    // Back to a zero start, so that a later request on this thread that fails before Dispatch is
    // not taken by Refuse for this one.
    tContext = RequestContext{};
}

void Server::Routes() {
    // Each handler holds its own copy of the path, since the loop variable is gone by the time a
    // request arrives. The table is filled before serving begins and only read afterwards, so
    // lookups take no lock.
    for (const auto& path : Game::PlayerPaths())
        routes_[path].post = [this, path](const HttpRequest& req, HttpResponse& res) { Send(res, Signed(req, res, path)); };
    routes_["/login"].post = [this](const HttpRequest& req, HttpResponse& res) { Send(res, Signed(req, res, "/login")); };
    routes_["/common/initialize/info"].post = [this](const HttpRequest& req, HttpResponse& res) { Send(res, InitInfo(req)); };
    routes_["/report/behavior"].post = [this](const HttpRequest& req, HttpResponse& res) { Report(req, res); };
    routes_["/game-music/config/music.json"].get = [this](const HttpRequest&, HttpResponse& res) {
        res.set_content(catalogue_.MusicJson().dump(), "application/json; charset=utf-8");
    };
    routes_["/game-music/config/config.json"].get = [this](const HttpRequest&, HttpResponse& res) {
        res.set_content(configText_, "application/json; charset=utf-8");
    };
    routes_["/policy.html"].get = [this](const HttpRequest&, HttpResponse& res) { res.set_content(policyHtml_, "text/html; charset=utf-8"); };
    routes_["/service.html"].get = [this](const HttpRequest&, HttpResponse& res) { res.set_content(serviceHtml_, "text/html; charset=utf-8"); };
    // "/healthz": the process and its store; "/readyz": whether a load balancer should send
    // players here (not while stopping, nor while the store is away).
    routes_["/healthz"].get = [this](const HttpRequest&, HttpResponse& res) {
        if (store_->Healthy()) {
            res.set_content("{\"status\":\"ok\",\"store\":\"ok\"}", "application/json");
        } else {
            res.status = 503;
            res.set_content("{\"status\":\"unavailable\",\"store\":\"unreachable\"}", "application/json");
        }
    };
    routes_["/readyz"].get = [this](const HttpRequest&, HttpResponse& res) {
        const bool ready = running_ && store_->Healthy();
        res.status = ready ? 200 : 503;
        res.set_content(ready ? "{\"ready\":true}" : "{\"ready\":false}", "application/json");
    };
}

namespace {
// The form of a post: URL-encoded, or multipart for long values. Query strings are not part of it.
std::optional<Form> FormOf(const HttpRequest& req) {
    // Types are compared by prefix, so "; charset=..." may follow. No type and no body counts as
    // an empty form, while a body without a type is refused.
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("multipart/form-data", 0) == 0) return ParseMultipartForm(type, req.body);
    if (type.empty() && req.body.empty()) return Form{};
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0) return std::nullopt;
    return ParseUrlEncodedForm(req.body);
}
}  // namespace

void Server::SetReplyFault(ReplyFault fault) {
    std::lock_guard lock(faultMutex_);
    replyFault_ = std::move(fault);
}

// The fault is asked only after the operation has succeeded, so its effects stay while the client
// sees an error. This is the case a resend with the same Idempotency-Key has to cope with.
Reply Server::Signed(const HttpRequest& req, HttpResponse& res, const std::string& path) {
    Reply r = SignedEffects(req, res, path);
    if (r.ret == kOk) {
        std::lock_guard lock(faultMutex_);
        // The fault runs with the mutex held, so calls from parallel requests come one at a time,
        // and a slow one holds up other successful replies.
        if (replyFault_ && replyFault_(path)) {
            res.headers.clear();  // the cookie is lost with the reply
            Reply lost = Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
            lost.player = r.player;
            return lost;
        }
    }
    return r;
}

// Checks run from cheap to costly: key format, form and signature need no store, so a request
// failing there never reaches it. Login branches off before the session check because it is what
// creates the session.
Reply Server::SignedEffects(const HttpRequest& req, HttpResponse& res, const std::string& path) {
    const std::string key = req.get_header_value("Idempotency-Key");
    if (req.has_header("Idempotency-Key") && !ValidRequestKey(key)) return Reply::Fail(kBadRequest, "请求参数错误：Idempotency-Key");
    auto form = FormOf(req);
    if (!form) return Reply::Fail(kBadRequest, "请求格式错误");
    auto signIt = form->find("sign");
    if (signIt == form->end()) return Reply::Fail(kBadSign, "签名错误");
    // Copied before the erase, which ends the iterator's validity. The field has to leave the form
    // because the signature is calculated over the other fields.
    const std::string sign = signIt->second;
    form->erase(signIt);
    if (!SameText(protocol::CalcSign(*form, keys_.httpKey), sign)) return Reply::Fail(kBadSign, "签名错误");

    if (path == "/login") {
        auto raw = engine::crypto::RandomBytes(32);
        if (!raw) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
        const std::string token = engine::crypto::ToHex(raw.value());
        Reply r = game_->Login(*form, SessionDigest(token), key);
        // 32 random bytes give a token of 64 hex digits. The client gets the token itself, and
        // only when the login succeeded.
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
    // A valid session is not enough: the playerId in the form must be the session's own player,
    // otherwise one player could act for another.
    if (!owner || *owner != *id) {
        Reply r = Reply::Fail(kNoSession, "登录已失效，请重新进入游戏");
        return r;
    }
    return game_->Handle(path, *id, *form, key);
}

Reply Server::InitInfo(const HttpRequest& req) {
    auto form = FormOf(req);
    if (!form) return Reply::Fail(kBadRequest, "请求格式错误");
    auto signIt = form->find("sign");
    if (signIt == form->end()) return Reply::Fail(kBadSign, "签名错误");
    const std::string sign = signIt->second;
    form->erase(signIt);
    if (!SameText(protocol::CalcSign(*form, keys_.httpKey), sign)) return Reply::Fail(kBadSign, "签名错误");
    // Signed like the game requests but without a session. Both fields must be present because
    // at() below throws for a missing one. In hide mode the answer is 0 whatever the rules say.
    if (!form->count("channel") || !form->count("version")) return Reply::Fail(kBadRequest, "请求参数错误");
    Reply r;
    r.data = {{"advertising", settings_.hideMode ? 0 : game_->Rules().Advertising(form->at("channel"), form->at("version"))}};
    return r;
}

void Server::Report(const HttpRequest& req, HttpResponse& res) {
    // Every reply of this handler, errors included, goes out encrypted, so it does not use Send
    // and records the code for the log itself.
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
    // Each name here needs an entry in kMaxPlain as well: the length check looks it up with at(),
    // which throws for a missing one, outside the try block below.
    static const char* kKeys[] = {"oaid", "imei", "androidId", "eventType", "realChannel", "packageName",
                                  "version", "channel", "appClient", "projectId"};
    // Every field is bounded: the six encrypted ones before decryption, all of them after it.
    static const std::map<std::string, std::size_t> kMaxPlain = {
        {"oaid", 256}, {"imei", 64}, {"androidId", 64}, {"eventType", 1}, {"realChannel", 32}, {"packageName", 32},
        {"version", 32}, {"channel", 32}, {"appClient", 32}, {"projectId", 64}};
    std::map<std::string, std::string> fields;
    for (const char* k : kKeys) {
        if (!j.contains(k) || !j.at(k).is_string()) return answer(Reply::Fail(kBadRequest, std::string("上报内容缺少") + k));
        fields[k] = j.at(k).get<std::string>();
        if (fields[k].size() > 1024) return answer(Reply::Fail(kBadRequest, "上报内容格式错误"));
    }
    // The other four fields (version, channel, appClient, projectId) arrive unencrypted within the
    // JSON and are used as they came.
    for (const char* k : {"oaid", "imei", "androidId", "eventType", "realChannel", "packageName"}) {
        auto plain = protocol::AesDecrypt(fields[k], keys_.aesKey);
        if (!plain) return answer(Reply::Fail(kBadRequest, "上报内容无法解密"));
        fields[k] = *plain;
    }
    for (const auto& [k, v] : fields)
        if (v.size() > kMaxPlain.at(k)) return answer(Reply::Fail(kBadRequest, "上报内容格式错误"));
    if (fields["eventType"] != "0" && fields["eventType"] != "6") return answer(Reply::Fail(kBadRequest, "上报事件类型错误"));
    if (fields["packageName"] != "com.vumo.song") return answer(Reply::Fail(kBadRequest, "上报包名错误"));
    // Store failures are caught here and not left to Dispatch, whose reply would go out
    // unencrypted. Handlers are tried in order, so the one for StoreUnavailable stands before the
    // general one to give 503 instead of 500.
    try {
        if (!game_->StoreReport(fields)) return answer(Reply::Fail(kTooMany, "上报过于频繁，请稍后再试"));
    } catch (const StoreUnavailable& e) {
        engine::log::Warning("/report/behavior: {}", e.what());
        return answer(Reply::Fail(kUnavailable, "服务器繁忙，请稍后再试"));
    } catch (const std::exception&) {
        return answer(Reply::Fail(kServerError, "服务器繁忙，请稍后再试"));
    }
    answer(Reply());
}

void Server::ServeSong(const HttpRequest& req, HttpResponse& res) {
    std::string name = req.path.substr(std::string("/music/").size());
    const std::string ext = ".mp3";
    const server::Song* song = nullptr;
    // "/music/abc.mp3" looks up "abc", and a bare ".mp3" is refused by the length test. The file
    // opened later is named by the catalogue's key, not by text from the request.
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        song = catalogue_.SongForFile(name.substr(0, name.size() - ext.size()));
    if (!song) {
        res.status = 404;
        return;
    }
    // The lock covers only the map accesses, so reading a file does not hold up other songs. Two
    // threads may then read the same file at once; the later one replaces the cache entry, and the
    // shared pointer keeps the earlier bytes alive for as long as they are being sent.
    std::shared_ptr<const std::string> bytes;
    {
        std::lock_guard lock(songMutex_);
        auto it = songCache_.find(song->key);
        if (it != songCache_.end()) bytes = it->second;
    }
    if (!bytes) {
        // A missing file is not remembered, so one added later is found at the next request. A
        // cached song is not read again, so replacing its file has no effect on what is served.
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
