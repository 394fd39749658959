/*
 * Accepts TCP connections and runs each as a chain of asynchronous steps: read headers, read body,
 * call the handler, write the answer, then read again or close. Each connection is tied to one
 * io_context, and Start gives each context one thread, so a session's fields need no lock.
 * Sessions keep themselves alive through the shared pointer held by the pending operation. Limits,
 * callbacks and two atomics in one shared object link the sessions with Stop. Bind comes before
 * Start, because accepting needs an open acceptor.
 */
#include "server/HttpTransport.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cctype>
#include <thread>

namespace server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// The parameters are unsigned char because std::tolower is undefined for negative values, which
// plain char gives for bytes above 127.
bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

// An absent header and an empty one both give ""; has_header tells them apart.
std::string HttpRequest::get_header_value(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

// Decodes once, from left to right: "%41" gives 4 * 16 + 1 = 65, 'A', while "%2541" gives "%41"
// and is not decoded again. A '+' stays a '+', and "%00" puts a zero byte in the result.
std::optional<std::string> DecodePath(const std::string& path) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out.push_back(path[i]);
            continue;
        }
        // Both digits must exist: in "/a%4" the '%' is at 2 and the size is 4, so 2 + 2 >= 4 fails
        // the whole path.
        if (i + 2 >= path.size()) return std::nullopt;
        const int h = hex(path[i + 1]), l = hex(path[i + 2]);
        if (h < 0 || l < 0) return std::nullopt;
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
    }
    return out;
}

namespace {

// One per transport, held by its sessions as well. The first three members are set before any
// thread starts and only read afterwards; the two atomics change while threads run.
struct Shared {
    TransportLimits limits;
    HttpTransport::Handler handler;
    HttpTransport::Refusal refusal;
    std::atomic<int> inFlight{0};
    std::atomic<bool> stopping{false};
};

// One connection: a request is read (headers, then body, each within its deadline), handled and
// answered before the next one is read, so kept-alive and pipelined requests are answered in
// their order; whatever does not parse ends the connection.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<Shared> shared) : stream_(std::move(socket)), shared_(std::move(shared)) {}

    void Run() {
        // The accept handler runs on the first context's thread, but the socket may belong to
        // another context, so the first read is moved to the socket's own thread.
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadHeader(true); });
    }

private:
    void ReadHeader(bool first) {
        if (shared_->stopping) return Close();
        // A parser serves one message only, so each request gets a new one. buffer_ is kept, since
        // it may already hold the start of the next pipelined request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_->limits.maxHeaderBytes));
        parser_->body_limit(shared_->limits.maxBodyBytes);
        // On a kept-alive connection the idle timeout covers both the wait and the reading of the
        // next headers.
        stream_.expires_after(first ? shared_->limits.headerDeadline : shared_->limits.idleTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec) return Fail(ec);
        const auto& req = parser_->get();
        // A client that sent this header may hold its body back until told to go on. When the
        // message is already complete there is nothing to ask for.
        if (beast::iequals(req[http::field::expect], "100-continue") && !parser_->is_done()) {
            auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
            stream_.expires_after(shared_->limits.bodyDeadline);
            // The lambda holds cont because the message must outlive the asynchronous write.
            http::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code e, std::size_t) {
                if (e) return self->Close();
                self->ReadBody();
            });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        stream_.expires_after(shared_->limits.bodyDeadline);
        // Continues with the parser that read the headers; for a request without a body it
        // completes with nothing more to read.
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
    }

    void OnRequest(beast::error_code ec) {
        if (ec) return Fail(ec);
        auto req = parser_->release();
        const bool keepAlive = req.keep_alive();
        const unsigned version = req.version();
        HttpRequest r;
        r.method = std::string(req.method_string());
        const std::string target(req.target());
        // The query is cut off before decoding, so "/a?b=1" gives "/a" while an encoded "%3F"
        // stays in the path as a '?'. Without a '?', find returns npos and substr keeps the whole
        // target.
        auto path = DecodePath(target.substr(0, target.find('?')));
        // Targets such as "*" or a full URL do not begin with '/' and are refused here as well.
        if (!path || path->empty() || path.value()[0] != '/') return Refuse(400);
        r.path = std::move(*path);
        for (const auto& field : req) r.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        r.body = std::move(req.body());
        HttpResponse out;
        // The handler runs directly on this context's thread, so other connections of the same
        // thread wait until it returns. The count covers the handler, not the write that follows.
        ++shared_->inFlight;
        try {
            shared_->handler(r, out);
        } catch (...) {
            // Whatever the handler had filled in before it threw is discarded.
            out = HttpResponse();
            out.status = 500;
            shared_->refusal(500, out);
        }
        --shared_->inFlight;
        Write(out, keepAlive && !shared_->stopping, version);
    }

    void Fail(beast::error_code ec) {
        if (ec == http::error::body_limit) return Refuse(413);
        if (ec == http::error::header_limit) return Refuse(431);
        // A request that does not parse is answered once and the connection ends: nothing after
        // it is read, so no stream is ever parsed from the middle.
        const beast::error_code parseFault = http::error::bad_method;
        // bad_method serves only to obtain the category of HTTP errors. A peer that closes between
        // requests or in the middle of one gets no answer, nor do time-outs and socket errors,
        // which have other categories.
        if (ec.category() == parseFault.category() && ec != http::error::end_of_stream && ec != http::error::partial_message)
            return Refuse(400);
        Close();
    }

    // The rest of the refused request may be unread, so the connection cannot be reused: keepAlive
    // is false. 11 means HTTP/1.1.
    void Refuse(int status) {
        HttpResponse out;
        out.status = status;
        shared_->refusal(status, out);
        Write(out, false, 11);
    }

    void Write(const HttpResponse& out, bool keepAlive, unsigned version) {
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(out.status), version);
        if (!out.contentType.empty()) res->set(http::field::content_type, out.contentType);
        // insert adds a field where set would replace it, so a repeated name such as Set-Cookie is
        // sent once per entry.
        for (const auto& [name, value] : out.headers) res->insert(name, value);
        res->body() = out.body;
        res->keep_alive(keepAlive);
        // Derives Content-Length from the body, so it comes after the body is assigned.
        res->prepare_payload();
        stream_.expires_after(shared_->limits.bodyDeadline);
        http::async_write(stream_, *res, [self = shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t) {
            if (ec || !keepAlive) return self->Close();
            self->ReadHeader(false);
        });
    }

    // Errors are ignored, since the peer may already have gone.
    void Close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.socket().close(ec);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace

// One io_context per thread: a connection stays on the thread it was given, so threads do not
// hand work to each other (which a shared context does on every read and write).
struct HttpTransport::Impl {
    // Declared first so that it is destroyed last: the guards and the acceptor refer to these
    // contexts. The pointers keep each context's address fixed while the vector grows.
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::size_t next = 0;
    int port = 0;

    Impl() : contexts(), guards() {
        // The acceptor needs a context as soon as Bind is called, so the first one exists before
        // Start adds the rest.
        contexts.push_back(std::make_unique<net::io_context>(1));
        acceptor = std::make_unique<tcp::acceptor>(*contexts[0]);
    }

    void Accept() {
        // Connections go round in turn: with 4 contexts they land on 0, 1, 2, 3, 0 and so on.
        auto& target = *contexts[next++ % contexts.size()];
        acceptor->async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
            // Stop closes the acceptor, which ends this loop; after any other error accepting goes
            // on.
            if (!acceptor->is_open()) return;
            if (!ec) {
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<Session>(std::move(socket), shared)->Run();
            }
            Accept();
        });
    }
};

HttpTransport::HttpTransport(TransportLimits limits, Handler handler, Refusal refusal) : impl_(std::make_unique<Impl>()) {
    impl_->shared->limits = limits;
    impl_->shared->handler = std::move(handler);
    impl_->shared->refusal = std::move(refusal);
}

HttpTransport::~HttpTransport() { Stop(); }

std::optional<std::string> HttpTransport::Bind(const std::string& host, int port) {
    beast::error_code ec;
    // Takes only a numeric address; a host name is not resolved.
    const auto address = net::ip::make_address_v4(host, ec);
    if (ec) return std::string("not an IPv4 address");
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& a = *impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        // Closing lets a later Bind open the acceptor again.
        beast::error_code ignored;
        a.close(ignored);
        return ec == net::error::address_in_use ? std::string("the port is already in use") : ec.message();
    }
    // Read back from the socket because port 0 lets the system choose.
    impl_->port = a.local_endpoint().port();
    return std::nullopt;
}

int HttpTransport::Port() const { return impl_->port; }

void HttpTransport::Start() {
    const int n = std::max(1, impl_->shared->limits.threads);
    while (static_cast<int>(impl_->contexts.size()) < n) impl_->contexts.push_back(std::make_unique<net::io_context>(1));
    // Without a guard, run() would return at once on a context that has no connection yet, and its
    // thread would end.
    for (auto& c : impl_->contexts) impl_->guards.push_back(net::make_work_guard(*c));
    impl_->Accept();
    for (auto& c : impl_->contexts) impl_->threads.emplace_back([ctx = c.get()] { ctx->run(); });
}

void HttpTransport::Stop() {
    // Makes a second call harmless, such as the destructor's after an explicit Stop.
    if (impl_->threads.empty()) return;
    impl_->shared->stopping = true;
    // The acceptor belongs to the first thread's context: it is closed there.
    net::post(*impl_->contexts[0], [this] {
        beast::error_code ignored;
        impl_->acceptor->close(ignored);
    });
    // The requests being handled finish and are answered; idle connections are simply closed.
    for (int i = 0; i < 500 && impl_->shared->inFlight > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above waits at most 500 * 10 ms = 5 s for handlers; this pause leaves time for
    // answers already being written.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    impl_->guards.clear();
    for (auto& c : impl_->contexts) c->stop();
    for (auto& t : impl_->threads) t.join();
    impl_->threads.clear();
}

}  // namespace server
