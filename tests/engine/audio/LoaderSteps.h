#pragma once
// Steps the loop until an AudioLoader has delivered everything asked of it (its worker decodes
// in real time, so a generous real-time cap bounds the wait).
#include "engine/audio/AudioLoader.h"
#include "engine/base/App.h"

#include <chrono>
#include <thread>

namespace tq_test {

inline bool StepUntilDelivered(engine::App& app, const engine::AudioLoader& loader, double seconds = 5) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (loader.Pending() > 0 && std::chrono::steady_clock::now() < until) {
        app.Step(1.0 / 60);
        std::this_thread::yield();
    }
    return loader.Pending() == 0;
}

}  // namespace tq_test
