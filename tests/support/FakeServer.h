#pragma once
// A server of the test's own on a loopback port, answering as the test's routes say; stopped when
// the test ends.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace tq_test_support {

struct FakeServer {
    httplib::Server http;
    std::thread serving;

    // Starts serving the routes set so far; returns the base address "http://127.0.0.1:PORT".
    // A server that is not up within 5 s fails the test (its requests then go unanswered).
    std::string Start() {
        http.set_keep_alive_timeout(1);
        int port = http.bind_to_any_port("127.0.0.1");
        EXPECT_GT(port, 0) << "the fake server found no loopback port";
        serving = std::thread([this] { http.listen_after_bind(); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!http.is_running() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_TRUE(http.is_running()) << "the fake server did not start within 5 s";
        return "http://127.0.0.1:" + std::to_string(port);
    }
    // Stops serving and waits for the request in hand: a fixture whose routes read its own
    // members stops the server before those members go.
    void Stop() {
        http.stop();
        if (serving.joinable()) serving.join();
    }
    ~FakeServer() { Stop(); }
};

}  // namespace tq_test_support
