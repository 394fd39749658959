#pragma once
// HTTP client on the libcurl multi interface.
//
//   engine::net::Request req = engine::net::Request::Post("http://host/path");
//   req.AddField("name", "value");
//   client.Send(req, [](const engine::net::Completion& c) { ... }, owner.Token());
//
// Transfers advance without blocking in the loop's Http phase; every completion runs there, on
// the main thread. A Request is a plain value: sending the same object again sends the same bytes.
// A completion carries either a response (any status code, headers in order with repeats, body)
// or no response with the reason (refused, reset, DNS failure, time-out, ...).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class App;
}

namespace engine::net {

enum class Method { Get, Post, Put, Delete, Head, Patch };
const char* ToString(Method method);

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

class Request {
public:
    Request() = default;
    Request(Method method, std::string url) : method(method), url(std::move(url)) {}
    static Request Get(std::string url) { return Request(Method::Get, std::move(url)); }
    static Request Post(std::string url) { return Request(Method::Post, std::move(url)); }

    // Form fields, sent URL-encoded in insertion order (a repeated name is sent twice).
    Request& AddField(std::string name, std::string value);
    // A raw body with its content type; replaces any form fields.
    Request& SetBody(std::string bytes, std::string contentType);
    Request& AddHeader(std::string name, std::string value);
    Request& AddCookie(std::string name, std::string value);
    // Whole-transfer time-out in seconds; 0 takes the client's default.
    Request& SetTimeout(double seconds);
    // Longest reply body taken, in bytes; 0 takes the client's default. A longer reply is cut off
    // and completes without a response (NoResponse::TooLarge).
    Request& SetMaxBodyBytes(uint64_t bytes);

    // The body that goes on the wire ("a=1&b=%E4%BD%A0" for forms) and its content type.
    std::string BodyBytes() const;
    std::string BodyContentType() const;
    bool HasBody() const { return !form.empty() || body.has_value(); }

    Method method = Method::Get;
    std::string url;
    std::vector<Header> headers;
    std::vector<std::pair<std::string, std::string>> form;
    std::optional<std::string> body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> cookies;
    double timeoutSeconds = 0;
    uint64_t maxBodyBytes = 0;
    bool followRedirects = true;
};

struct Response {
    long status = 0;
    std::vector<Header> headers;  // as received: order kept, repeats kept, names as sent
    std::string body;

    // Values of every header of that name (case-insensitive), in order.
    std::vector<std::string> HeaderValues(std::string_view name) const;
    std::optional<std::string> FirstHeader(std::string_view name) const;
    std::vector<std::string> SetCookies() const { return HeaderValues("set-cookie"); }
};

enum class NoResponse {
    None,       // there is a response
    Refused,    // connection refused / host unreachable
    Reset,      // connection reset or closed without a complete answer
    Dns,        // name not resolved
    Timeout,    // the request's time-out ran out
    Tls,        // TLS handshake or certificate failure
    BadUrl,     // the address could not be used
    BadRequest, // a header or cookie would break the message (line breaks, ";" in a cookie)
    TooLarge,   // the reply body was longer than the request's limit and was cut off
    Cancelled,  // cancelled by the program (never delivered to callbacks)
    Other
};
const char* ToString(NoResponse reason);

struct Completion {
    std::shared_ptr<const Request> request;  // the request as it was sent
    std::optional<Response> response;         // absent when nothing arrived
    NoResponse reason = NoResponse::None;
    std::string error;  // readable reason when there is no response
    uint64_t bodyLimit = 0;          // the body limit the transfer ran with
    uint64_t bodyBytesReceived = 0;  // body bytes taken in (never more than bodyLimit)

    bool HasResponse() const { return response.has_value(); }
};

// A lifetime that owners keep as a member: once it is destroyed, completions sent with its
// token are dropped instead of calling into the owner.
class Lifetime {
public:
    Lifetime() : alive_(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    std::weak_ptr<const void> Token() const { return alive_; }
    void Reset() { alive_ = std::make_shared<char>(0); }  // drops everything sent so far

private:
    std::shared_ptr<char> alive_;
};

// Percent-encodes a URL by the URI rules: bytes outside ASCII (UTF-8 of Chinese text), spaces and
// characters a URI may not contain become %XX; reserved characters and existing %XX escapes are
// kept as they are. The scheme and host are not touched.
std::string EncodeUrl(std::string_view url);
// application/x-www-form-urlencoded encoding of one name or value (space as "+").
std::string FormEncode(std::string_view text);

struct ClientOptions {
    double defaultTimeoutSeconds = 30;  // whole transfer, for requests that set none
    double connectTimeoutSeconds = 10;
    uint64_t maxBodyBytes = 64u << 20;  // reply body limit for requests that set none
    int maxRedirects = 8;
    std::string userAgent = "engine-http/1";
};

class HttpClient {
public:
    using Callback = std::function<void(const Completion&)>;
    using RequestId = uint64_t;

    // Registers with the app's Http phase; destroy the client before the app.
    explicit HttpClient(App& app, ClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The most recently created client that is alive (the one the game uses).
    static HttpClient* Current();

    // Starts the transfer now; the callback runs later in the Http phase (also for a request that
    // cannot be started). With an owner token the callback is skipped when the owner is gone by
    // then. Callbacks may send and cancel requests, but must not destroy the client.
    RequestId Send(const Request& request, Callback callback, std::weak_ptr<const void> owner = {});
    RequestId Send(std::shared_ptr<const Request> request, Callback callback, std::weak_ptr<const void> owner = {});
    // Stops a transfer; its callback never runs. Unknown or finished ids are ignored.
    void Cancel(RequestId id);
    void CancelAll();
    size_t InFlight() const;

    // One non-blocking round: move transfers on, deliver the completions. The Http phase calls it.
    void Update();
    // Blocks up to `ms` for socket activity (tests and tools only, never the game loop).
    void WaitForActivity(int ms);
    // Moves transfers on, waiting on their sockets up to `seconds`, and returns true as soon as
    // a completion is ready for the next Update; false at once when nothing is in flight, or when
    // the time ran out. The loop waits here between frames (the client is its frame waiter), so a
    // reply is handled in the frame right after it arrived.
    bool WaitForCompletion(double seconds);
    // Tests and tools: steps the app's frames (waiting for sockets in between) until nothing is
    // in flight or `maxWallSeconds` of real time have passed. True when idle.
    bool StepUntilIdle(double maxWallSeconds = 5, double frame = 1.0 / 60.0);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    App& app_;
    int hook_ = 0;
    int waiter_ = 0;
    HttpClient* previous_ = nullptr;
};

}  // namespace engine::net
