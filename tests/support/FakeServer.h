#pragma once
// A server of the test's own on a loopback port, answering as the test's routes say; stopped when
// the test ends.
#include <httplib.h>

#include <string>
#include <thread>

namespace tq_test_support {

struct FakeServer {
    httplib::Server http;
    std::thread serving;

    // Starts serving the routes set so far; returns the base address "http://127.0.0.1:PORT".
    std::string Start() {
        http.set_keep_alive_timeout(1);
        int port = http.bind_to_any_port("127.0.0.1");
        serving = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::yield();
        return "http://127.0.0.1:" + std::to_string(port);
    }
    ~FakeServer() {
        http.stop();
        if (serving.joinable()) serving.join();
    }
};

}  // namespace tq_test_support
