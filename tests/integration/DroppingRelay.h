#pragma once
// A relay on a loopback port in front of a server: it forwards each connection both ways and,
// while dropping, lets the requests reach the server but throws its answers away and closes the
// connection, as a network does that fails after the server has done the work; while holding, it
// keeps the answers back until it lets go, as a slow network does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tq_integration {

class DroppingRelay {
public:
    explicit DroppingRelay(int serverPort) : serverPort_(serverPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a = Loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 64);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        accepting_ = std::thread([this] { Accept(); });
    }
    ~DroppingRelay() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        accepting_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : pumps_) t.join();
    }
    DroppingRelay(const DroppingRelay&) = delete;
    DroppingRelay& operator=(const DroppingRelay&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void SetDropping(bool on) { dropping_ = on; }
    // While holding, the server's answers wait in the relay; they go on when it lets go.
    void SetHolding(bool on) { holding_ = on; }
    int Dropped() const { return dropped_; }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    void Accept() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback(serverPort_);
            if (::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(upstream);
                continue;
            }
            std::lock_guard lock(mutex_);
            pumps_.emplace_back([this, client, upstream] { Pump(client, upstream); });
        }
    }

    // Both directions of one connection until either side closes (or the test ends).
    void Pump(int client, int upstream) {
        char buf[16384];
        std::string held;
        bool upstreamClosed = false;  // with answers still held
        while (!stop_) {
            if (!held.empty() && !holding_) {
                if (::send(client, held.data(), held.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(held.size())) break;
                held.clear();
                if (upstreamClosed) break;
            }
            if (upstreamClosed) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (::poll(p, 2, 10) <= 0) continue;
            if (p[0].revents) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0 || ::send(upstream, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
            }
            if (p[1].revents) {
                const ssize_t n = ::recv(upstream, buf, sizeof buf, 0);
                if (n <= 0) {
                    if (held.empty()) break;
                    upstreamClosed = true;
                    continue;
                }
                if (dropping_) {  // the server has answered: the answer is lost on the way
                    ++dropped_;
                    break;
                }
                if (holding_ || !held.empty()) {
                    held.append(buf, static_cast<std::size_t>(n));
                    continue;
                }
                if (::send(client, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
            }
        }
        ::close(client);
        ::close(upstream);
    }

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false}, dropping_{false}, holding_{false};
    std::atomic<int> dropped_{0};
    std::mutex mutex_;
    std::vector<std::thread> pumps_;
    std::thread accepting_;
};

}  // namespace tq_integration
