#pragma once
// The server's HTTP/1.1 transport: an asynchronous listener (Boost.Beast on Asio) that reads each
// request within a deadline for its headers and one for its body, answers kept-alive and
// pipelined requests strictly one after another in order, and hands every complete request to
// one handler on a small pool of threads. Slow or idle connections hold no thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

// Header names compare without case, as HTTP says.
struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using HttpHeaders = std::multimap<std::string, std::string, HeaderNameLess>;

struct HttpRequest {
    std::string method;  // as sent ("GET", "POST", …)
    std::string path;    // percent-decoded, without the query
    std::string body;
    HttpHeaders headers;

    bool has_header(const std::string& name) const { return headers.count(name) != 0; }
    std::string get_header_value(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;

    void set_content(std::string text, std::string type) {
        body = std::move(text);
        contentType = std::move(type);
    }
    void set_header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

struct TransportLimits {
    std::chrono::milliseconds headerDeadline{10'000};  // from the first byte awaited to the end of the headers
    std::chrono::milliseconds bodyDeadline{10'000};    // for the body once the headers are in
    std::chrono::milliseconds idleTimeout{5'000};      // a kept-alive connection waiting for its next request
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxBodyBytes = 64 * 1024;
    int threads = 4;
};

class HttpTransport {
public:
    // The handler fills the response of one complete request; it runs on a pool thread.
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    // Answers for requests that never reach the handler (status 400, 413 or 431 and so on).
    using Refusal = std::function<void(int status, HttpResponse&)>;

    HttpTransport(TransportLimits limits, Handler handler, Refusal refusal);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Binds host:port (0 = any free port); returns an error text when it cannot.
    std::optional<std::string> Bind(const std::string& host, int port);
    int Port() const;
    // Starts accepting on the pool's threads.
    void Start();
    // Stops accepting, lets the requests in flight finish (bounded), then closes every connection.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Percent-decodes a request path; fails on a bad escape.
std::optional<std::string> DecodePath(const std::string& path);

}  // namespace server
