#pragma once
// State of a video or feed ad service.
enum class AdStat {
    Null = 0,      // nothing loaded, nothing loading
    Loading = 1,
    Complete = 2,  // an ad is ready
    Error = 3      // the last load or show failed
};

const char* ToString(AdStat stat);

#include "engine/base/Timer.h"

#include <memory>

// Keeps an ad service loaded: every second of real time while the service lives, one with nothing
// loaded starts a load and one whose last load or show failed is made ready to try again at the
// next tick. `state` gives the service's state, `load` starts its load.
template <class Service, class State, class Load>
void KeepAdLoaded(const std::shared_ptr<Service>& service, State state, Load load) {
    std::weak_ptr<Service> weak = service;
    engine::Every(
        1.0,
        [weak, state, load] {
            auto self = weak.lock();
            if (!self) return;
            ::AdStat& current = state(*self);
            if (current == ::AdStat::Null) load(*self);
            else if (current == ::AdStat::Error) current = ::AdStat::Null;
        },
        service.get(), engine::TimeMode::Realtime);
}
