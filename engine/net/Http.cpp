/*
 * Runs HTTP requests through one libcurl multi handle and delivers the results from Update. Send
 * turns a Request into a Transfer whose address curl keeps, so OnHeader and OnBody can fill its
 * Response while curl_multi_perform runs. Update gathers finished transfers and requests that
 * never started into a local list, and only then calls the callbacks. WaitForCompletion, the app's
 * frame waiter, drives the same transfers but leaves delivery to Update. A Transfer that holds a
 * curl handle must pass through Impl::Release before it is dropped, and before the multi handle is
 * cleaned up.
 */
#include "engine/net/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/App.h"
#include "engine/base/Log.h"

namespace engine::net {
namespace {

HttpClient* g_current = nullptr;

bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

const char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

bool IsUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Characters a path, query or fragment may carry literally: unreserved, sub-delims, ":", "@",
// "/", "?" (and "#" once, as the fragment mark, handled by the caller).
bool IsAllowedInUri(unsigned char c) {
    if (IsUnreserved(c)) return true;
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
        case '=': case ':': case '@': case '/': case '?':
            return true;
        default:
            return false;
    }
}

void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Called by Update for failures other than the body limit, which it sorts out first. A reply that
// ends before its declared length (CURLE_PARTIAL_FILE) counts as Reset, and a code with no case
// becomes Other.
NoResponse Classify(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT: return NoResponse::Refused;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return NoResponse::Dns;
        case CURLE_OPERATION_TIMEDOUT: return NoResponse::Timeout;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return NoResponse::Reset;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE: return NoResponse::Tls;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return NoResponse::BadUrl;
        default: return NoResponse::Other;
    }
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A cookie pair that cannot smuggle a second cookie or a header into the request.
bool IsSafeCookie(std::string_view name, std::string_view value) {
    if (name.empty() || name.find_first_of("=; \t\r\n,") != std::string_view::npos) return false;
    return value.find_first_of(";\r\n") == std::string_view::npos;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

const char* ToString(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Post: return "POST";
        case Method::Put: return "PUT";
        case Method::Delete: return "DELETE";
        case Method::Head: return "HEAD";
        case Method::Patch: return "PATCH";
    }
    return "GET";
}

const char* ToString(NoResponse reason) {
    switch (reason) {
        case NoResponse::None: return "none";
        case NoResponse::Refused: return "refused";
        case NoResponse::Reset: return "reset";
        case NoResponse::Dns: return "dns";
        case NoResponse::Timeout: return "timeout";
        case NoResponse::Tls: return "tls";
        case NoResponse::BadUrl: return "bad url";
        case NoResponse::BadRequest: return "bad request";
        case NoResponse::TooLarge: return "too large";
        case NoResponse::Cancelled: return "cancelled";
        case NoResponse::Other: return "other";
    }
    return "other";
}

// ---- encoding -------------------------------------------------------------------------------

std::string EncodeUrl(std::string_view url) {
    std::string out;
    out.reserve(url.size() + 16);
    // Keep "scheme://authority" as it is; encode from the first "/", "?" or "#" after it.
    size_t start = 0;
    size_t scheme = url.find("://");
    // A scheme is letters, digits, "+", "-", "." from the start; "://" later on is data.
    if (scheme != std::string_view::npos &&
        (scheme == 0 || !std::isalpha(static_cast<unsigned char>(url[0])) ||
         !std::all_of(url.begin(), url.begin() + scheme, [](char c) {
             return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
         })))
        scheme = std::string_view::npos;
    if (scheme != std::string_view::npos) {
        size_t end = url.find_first_of("/?#", scheme + 3);
        start = end == std::string_view::npos ? url.size() : end;
    }
    out.append(url.substr(0, start));
    bool inFragment = false;
    for (size_t i = start; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == '%') {
            if (i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2])) {
                // Only the "%" is copied here; the two hex digits pass through the next rounds as
                // unreserved characters.
                out += '%';  // an existing escape stays as it is
            } else {
                out += "%25";
            }
        } else if (c == '#' && !inFragment) {
            inFragment = true;
            out += '#';
        } else if (IsAllowedInUri(c)) {
            out += static_cast<char>(c);
        } else {
            AppendEscaped(out, c);
        }
    }
    return out;
}

// Stricter than EncodeUrl, since the text is one name or value inside a larger string: "a b+c&d"
// becomes "a+b%2Bc%26d". A "%" is escaped too, so text that already holds escapes is encoded
// again: "%20" becomes "%2520".
std::string FormEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            AppendEscaped(out, c);
        }
    }
    return out;
}

// ---- Request / Response ------------------------------------------------------------------------

Request& Request::AddField(std::string name, std::string value) {
    // A request has either a raw body or form fields, and the call made last wins. contentType may
    // keep an old value here, but BodyContentType reads it only while body is set.
    body.reset();
    form.emplace_back(std::move(name), std::move(value));
    return *this;
}

Request& Request::SetBody(std::string bytes, std::string type) {
    form.clear();
    body = std::move(bytes);
    contentType = std::move(type);
    return *this;
}

Request& Request::AddHeader(std::string name, std::string value) {
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

Request& Request::AddCookie(std::string name, std::string value) {
    cookies.emplace_back(std::move(name), std::move(value));
    return *this;
}

Request& Request::SetTimeout(double seconds) {
    // Negative values become 0, which makes Setup use the client's default rather than no
    // time-out.
    timeoutSeconds = seconds < 0 ? 0 : seconds;
    return *this;
}

Request& Request::SetMaxBodyBytes(uint64_t bytes) {
    maxBodyBytes = bytes;
    return *this;
}

std::string Request::BodyBytes() const {
    if (body) return *body;
    std::string out;
    for (const auto& [name, value] : form) {
        // The first field leaves at least "=" in out, so this test separates later fields even
        // when names and values are empty: two empty pairs give "=&=".
        if (!out.empty()) out += '&';
        out += FormEncode(name);
        out += '=';
        out += FormEncode(value);
    }
    return out;
}

std::string Request::BodyContentType() const {
    if (body) return contentType;
    if (!form.empty()) return "application/x-www-form-urlencoded";
    return {};
}

std::vector<std::string> Response::HeaderValues(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& h : headers)
        if (IEquals(h.name, name)) out.push_back(h.value);
    return out;
}

std::optional<std::string> Response::FirstHeader(std::string_view name) const {
    for (const auto& h : headers)
        if (IEquals(h.name, name)) return h.value;
    return std::nullopt;
}

// ---- client ------------------------------------------------------------------------------------

struct Transfer {
    // curl holds raw pointers to the Transfer and to its errorBuffer and body, so it lives behind
    // a unique_ptr: moving that pointer between containers leaves the address unchanged.
    HttpClient::RequestId id = 0;
    std::shared_ptr<const Request> request;
    HttpClient::Callback callback;
    std::weak_ptr<const void> owner;
    // Needed because an empty weak_ptr also reports expired(); without the flag, a request sent
    // with no owner would lose its completion.
    bool hasOwner = false;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string url;   // encoded, kept alive for curl
    std::string body;  // kept alive for curl
    std::string cookie;
    Response response;
    uint64_t bodyLimit = 0;
    uint64_t received = 0;
    // Set by OnBody when it stops a transfer, so Update can tell that CURLE_WRITE_ERROR from one
    // with another cause.
    bool cut = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

struct HttpClient::Impl {
    ClientOptions options;
    CURLM* multi = nullptr;
    RequestId nextId = 1;
    std::unordered_map<RequestId, std::unique_ptr<Transfer>> transfers;
    std::vector<std::unique_ptr<Transfer>> failedAtStart;  // delivered on the next update
    // An entry here marks a request refused by Check and yields BadRequest; a failed start without
    // one came from Setup and yields BadUrl.
    std::unordered_map<RequestId, std::string> startErrors;
    // Ids cancelled from inside a callback, whose completions may already sit in Update's local
    // list, where Cancel cannot remove them.
    std::unordered_set<RequestId> cancelledWhileDelivering;
    bool delivering = false;

    // curl calls this with decoded pieces of the body, so the limit counts bytes after
    // decompression. A piece that would cross it is refused whole: with a limit of 100 and 90
    // received, 20 more bytes are not kept and received stays at 90. A bodyLimit of 0 means no
    // limit.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        if (t->bodyLimit > 0 && t->received + n > t->bodyLimit) {
            t->cut = true;
            return 0;  // curl stops the transfer (CURLE_WRITE_ERROR)
        }
        t->received += n;
        t->response.body.append(data, n);
        return n;
    }

    // curl calls this once per header line, including the blank one that ends the block, which has
    // no colon and is skipped. "Set-Cookie: a=1\r\n" is stored as "Set-Cookie" and "a=1". After a
    // 302 followed by a 200, only the headers of the 200 are left.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new status line (after a redirect or a 100 Continue): only the last answer counts.
            t->response.headers.clear();
            t->response.body.clear();
            t->received = 0;
        } else {
            size_t colon = line.find(':');
            if (colon != std::string_view::npos && colon > 0)
                t->response.headers.push_back({std::string(line.substr(0, colon)), Trim(line.substr(colon + 1))});
        }
        return size * count;
    }

    // The order matters: the easy handle leaves the multi handle before it is destroyed, and the
    // header list, which curl uses without copying, is freed after the handle that refers to it.
    // Nulling both makes a second call harmless.
    void Release(Transfer& t) {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.headerList) {
            curl_slist_free_all(t.headerList);
            t.headerList = nullptr;
        }
    }

    // Empty when the request can go out; otherwise why not.
    static std::string Check(const Request& r) {
        for (const auto& h : r.headers)
            if (h.name.empty() || HasLineBreak(h.name) || HasLineBreak(h.value) || h.name.find(':') != std::string::npos)
                return "header \"" + h.name + "\" is not a valid header line";
        for (const auto& [name, value] : r.cookies)
            if (!IsSafeCookie(name, value)) return "cookie \"" + name + "\" has characters a cookie cannot carry";
        if (HasLineBreak(r.contentType)) return "content type has a line break";
        return {};
    }

    // Prepares the easy handle and adds it to the multi handle; nothing is sent until
    // curl_multi_perform. On false the transfer may be half built, and Send calls Release to free
    // what exists.
    bool Setup(Transfer& t) {
        const Request& r = *t.request;
        t.easy = curl_easy_init();
        if (!t.easy) return false;
        CURL* e = t.easy;
        t.url = EncodeUrl(r.url);
        curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // whatever curl can decode
        // The request's own value wins when it is above 0. With 0 in the request and 2.5 in the
        // options, curl gets 2500 ms; 0 in both sets no limit on the whole transfer. The body
        // limit below is chosen the same way.
        double timeout = r.timeoutSeconds > 0 ? r.timeoutSeconds : options.defaultTimeoutSeconds;
        if (timeout > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000));
        if (options.connectTimeoutSeconds > 0)
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutSeconds * 1000));
        t.bodyLimit = r.maxBodyBytes > 0 ? r.maxBodyBytes : options.maxBodyBytes;
        // A declared length over the limit stops the transfer before any of the body is read.
        if (t.bodyLimit > 0) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.bodyLimit));
        if (r.followRedirects) {
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
        }

        switch (r.method) {
            case Method::Get: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
            case Method::Head: curl_easy_setopt(e, CURLOPT_NOBODY, 1L); break;
            case Method::Post: curl_easy_setopt(e, CURLOPT_POST, 1L); break;
            default:
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, ToString(r.method));
                break;
        }
        bool hasContentType = false;
        for (const auto& h : r.headers) {
            if (IEquals(h.name, "content-type")) hasContentType = true;
            // This is curl's own notation: "Name;" sends a header with an empty value, while
            // "Name:" would remove that header instead.
            std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
            t.headerList = curl_slist_append(t.headerList, line.c_str());
        }
        // POST, PUT and PATCH set a body even when it is empty, so curl sends a length of 0. A
        // POST without POSTFIELDS would make curl ask its read callback for data.
        if (r.HasBody() || r.method == Method::Post || r.method == Method::Put || r.method == Method::Patch) {
            t.body = r.BodyBytes();
            // curl does not copy these bytes, which is why they are kept in the Transfer. The size
            // is given separately, so a body may contain zero bytes.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
            std::string type = r.BodyContentType();
            if (!hasContentType && !type.empty())
                t.headerList = curl_slist_append(t.headerList, ("Content-Type: " + type).c_str());
            t.headerList = curl_slist_append(t.headerList, "Expect:");  // no 100-continue round trip
        }
        if (t.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        if (!r.cookies.empty()) {
            for (const auto& [name, value] : r.cookies) {
                if (!t.cookie.empty()) t.cookie += "; ";
                t.cookie += name + "=" + value;
            }
            curl_easy_setopt(e, CURLOPT_COOKIE, t.cookie.c_str());
        }
        return curl_multi_add_handle(multi, e) == CURLM_OK;
    }
};

HttpClient::HttpClient(App& app, ClientOptions options) : impl_(std::make_unique<Impl>()), app_(app) {
    CurlGlobalInit();
    impl_->options = std::move(options);
    // The multi handle must exist before the waiter is added, because the wake-up lambda copies
    // the pointer. That lambda calls only curl_multi_wakeup, which libcurl allows from another
    // thread while this one sits in curl_multi_poll.
    impl_->multi = curl_multi_init();
    hook_ = app_.AddHook(Phase::Http, [this] { Update(); });
    waiter_ = app_.AddFrameWaiter([this](double seconds) { return WaitForCompletion(seconds); },
                                  [multi = impl_->multi] { curl_multi_wakeup(multi); });
    previous_ = g_current;
    g_current = this;
}

HttpClient::~HttpClient() {
    // The app must stop calling in before the state goes away, and the easy handles must be out of
    // the multi handle before curl_multi_cleanup. No callback runs for what is cancelled here.
    app_.RemoveHook(hook_);
    app_.RemoveFrameWaiter(waiter_);
    CancelAll();
    curl_multi_cleanup(impl_->multi);
    if (g_current == this) g_current = previous_;
}

HttpClient* HttpClient::Current() { return g_current; }

HttpClient::RequestId HttpClient::Send(const Request& request, Callback callback, std::weak_ptr<const void> owner) {
    return Send(std::make_shared<const Request>(request), std::move(callback), std::move(owner));
}

// The request pointer must not be null. Each path returns an id and none runs the callback from
// here: a request that cannot start waits in failedAtStart for the next Update.
HttpClient::RequestId HttpClient::Send(std::shared_ptr<const Request> request, Callback callback,
                                       std::weak_ptr<const void> owner) {
    auto t = std::make_unique<Transfer>();
    t->id = impl_->nextId++;
    t->request = std::move(request);
    t->callback = std::move(callback);
    // An empty weak_ptr and an expired one look alike; remember which one we were given.
    const std::weak_ptr<const void> none;
    // Two empty weak_ptrs are equivalent in owner order, so neither comes before the other. One
    // that ever shared an object still has its control block, even when expired, and so sorts
    // before or after none.
    t->hasOwner = owner.owner_before(none) || none.owner_before(owner);
    t->owner = std::move(owner);
    RequestId id = t->id;
    if (std::string why = Impl::Check(*t->request); !why.empty()) {
        log::Error("http request to {} not sent: {}", t->request->url, why);
        impl_->startErrors[id] = why;
        impl_->failedAtStart.push_back(std::move(t));
        return id;
    }
    if (!impl_->Setup(*t)) {
        impl_->Release(*t);
        impl_->failedAtStart.push_back(std::move(t));
        return id;
    }
    impl_->transfers.emplace(id, std::move(t));
    int running = 0;
    curl_multi_perform(impl_->multi, &running);  // start connecting at once
    return id;
}

// Covers the three places a request can be: with curl, waiting in failedAtStart, or already in the
// list Update is delivering. The last case only marks the id, and Update looks for the mark before
// it calls a callback.
void HttpClient::Cancel(RequestId id) {
    auto it = impl_->transfers.find(id);
    if (it != impl_->transfers.end()) {
        impl_->Release(*it->second);
        impl_->transfers.erase(it);
        return;
    }
    std::erase_if(impl_->failedAtStart, [id](const std::unique_ptr<Transfer>& t) { return t->id == id; });
    if (impl_->delivering) impl_->cancelledWhileDelivering.insert(id);
}

void HttpClient::CancelAll() {
    for (auto& [id, t] : impl_->transfers) impl_->Release(*t);
    impl_->transfers.clear();
    impl_->failedAtStart.clear();
}

size_t HttpClient::InFlight() const { return impl_->transfers.size() + impl_->failedAtStart.size(); }

void HttpClient::WaitForActivity(int ms) {
    if (impl_->transfers.empty()) return;
    int numfds = 0;
    curl_multi_poll(impl_->multi, nullptr, 0, ms, &numfds);
}

// Runs perform, then sleeps in curl_multi_poll until a socket is ready, a curl timer is due,
// curl_multi_wakeup is called or the time is up, and goes round again. Failed starts count as
// ready completions, so they return true without waiting.
bool HttpClient::WaitForCompletion(double seconds) {
    if (!impl_->failedAtStart.empty()) return true;
    if (impl_->transfers.empty()) return false;
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        int running = 0;
        // With three transfers held and running set to 2, one has finished. The comparison works
        // because transfers enter and leave the map and the multi handle together.
        curl_multi_perform(impl_->multi, &running);
        // A finished transfer stops counting as running; its message waits for Update.
        if (static_cast<size_t>(running) < impl_->transfers.size()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        if (left <= 0) return false;
        int numfds = 0;
        curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(left), &numfds);
        if (app_.Woken()) return true;  // other work for the main thread (App::Wake)
    }
}

// Delivery happens inside app_.Step, whose Http phase calls Update. The 10 ms slices keep the
// clock checked while the network is quiet; the last step may still end after the deadline.
bool HttpClient::StepUntilIdle(double maxWallSeconds, double frame) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(maxWallSeconds));
    while (InFlight() > 0 && std::chrono::steady_clock::now() < end) {
        app_.Step(frame);
        if (InFlight() > 0) WaitForActivity(10);
    }
    return InFlight() == 0;
}

void HttpClient::Update() {
    // Both kinds of result are gathered here first. A callback that calls Send changes transfers
    // or failedAtStart, not this list, so the loop over it stays valid and new failures wait for
    // the next Update.
    std::vector<std::pair<std::unique_ptr<Transfer>, Completion>> done;
    for (auto& t : impl_->failedAtStart) {
        Completion c;
        c.request = t->request;
        auto why = impl_->startErrors.find(t->id);
        if (why != impl_->startErrors.end()) {
            c.reason = NoResponse::BadRequest;
            c.error = why->second;
        } else {
            c.reason = NoResponse::BadUrl;
            c.error = "the request could not be started";
        }
        done.emplace_back(std::move(t), std::move(c));
    }
    impl_->failedAtStart.clear();
    impl_->startErrors.clear();

    if (!impl_->transfers.empty()) {
        int running = 0;
        curl_multi_perform(impl_->multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
            // Copied now, because msg is no longer valid once Release removes the handle.
            CURLcode code = msg->data.result;
            auto it = impl_->transfers.find(raw->id);
            if (it == impl_->transfers.end()) continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            impl_->transfers.erase(it);
            Completion c;
            c.request = t->request;
            c.bodyLimit = t->bodyLimit;
            c.bodyBytesReceived = t->received;
            if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && t->cut)) {
                c.reason = NoResponse::TooLarge;
                c.error = "the reply is longer than the limit of " + std::to_string(t->bodyLimit) + " bytes";
                log::Warning("http {}: {} ({} bytes received); cut off", t->request->url, c.error, t->received);
                // Swapping frees the memory, where clear could keep the capacity until the
                // callbacks of this round have run.
                std::string().swap(t->response.body);
            } else if (code == CURLE_OK) {
                // A complete reply lands here whatever its status, 404 and 500 included, since
                // curl was not told to treat those as errors. The status is read from the easy
                // handle, so this has to come before Release.
                long status = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
                t->response.status = status;
                c.response = std::move(t->response);
            } else {
                c.reason = Classify(code);
                c.error = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl_easy_strerror(code));
            }
            impl_->Release(*t);
            done.emplace_back(std::move(t), std::move(c));
        }
    }

    // Callbacks may send, cancel or drop owners; everything they need is held here.
    impl_->delivering = true;
    impl_->cancelledWhileDelivering.clear();
    for (auto& [t, completion] : done) {
        // Checked right before the call rather than while gathering, so an owner destroyed by an
        // earlier callback in this round gets nothing.
        if (t->hasOwner && t->owner.expired()) continue;
        if (!t->callback || impl_->cancelledWhileDelivering.count(t->id)) continue;
        // One throwing callback must not cost the others theirs, nor leave delivering set to true.
        try {
            t->callback(completion);
        } catch (const std::exception& e) {
            log::Exception("http completion of {} threw: {}", t->request->url, e.what());
        }
    }
    impl_->delivering = false;
    impl_->cancelledWhileDelivering.clear();
}

}  // namespace engine::net
