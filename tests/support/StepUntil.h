#pragma once
// Steps the loop frame by frame until `done` holds or `seconds` of real time have passed, waiting
// for the HTTP client's sockets between frames (servers answer on their own threads).
#include "engine/base/App.h"
#include "engine/net/Http.h"

#include <chrono>
#include <functional>

namespace tq_test_support {

inline bool StepUntil(engine::App& app, engine::net::HttpClient& client, const std::function<bool()>& done,
                      double seconds = 5, double frame = 1.0 / 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        client.WaitForActivity(2);
        app.Step(frame);
        if (done()) return true;
    }
    return done();
}

}  // namespace tq_test_support
