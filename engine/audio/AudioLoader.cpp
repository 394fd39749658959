/*
 * Moves decoding off the main thread and brings the results back to it. A request is split in two:
 * its callback stays in callbacks_ on the main thread, while its job goes through jobs_ to the
 * worker and returns in results_, both under the mutex. The ticket joins the halves again in
 * Deliver, and a ticket without a callback counts as cancelled.
 */
#include "engine/audio/AudioLoader.h"

#include "engine/audio/AudioStream.h"
#include "engine/base/App.h"

#include <algorithm>

namespace engine {

AudioLoader::AudioLoader(App& app) : app_(app) {
    hook_ = app_.AddHook(Phase::Dispatch, [this] { Deliver(); });
    worker_ = std::thread([this] { Work(); });
}

// Removing the hook first ends deliveries. Waiting jobs are discarded, but a decode already
// running is finished before join returns, so this can block for that long.
AudioLoader::~AudioLoader() {
    app_.RemoveHook(hook_);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

uint64_t AudioLoader::Load(std::vector<uint8_t> bytes, AudioType type, std::string name, Done done) {
    return Queue(std::move(bytes), type, std::move(name), false, std::move(done));
}

uint64_t AudioLoader::Open(std::vector<uint8_t> bytes, AudioType type, std::string name, Done done) {
    return Queue(std::move(bytes), type, std::move(name), true, std::move(done));
}

uint64_t AudioLoader::Queue(std::vector<uint8_t> bytes, AudioType type, std::string name, bool stream, Done done) {
    uint64_t ticket = next_++;
    callbacks_.emplace_back(ticket, std::move(done));
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{ticket, std::move(bytes), type, std::move(name), stream});
    }
    wake_.notify_one();
    return ticket;
}

// A job the worker has already taken still decodes to the end; Deliver then finds no callback and
// discards the result.
void AudioLoader::Cancel(uint64_t ticket) {
    std::erase_if(callbacks_, [ticket](const auto& c) { return c.first == ticket; });
    std::lock_guard lock(mutex_);
    std::erase_if(jobs_, [ticket](const Job& j) { return j.ticket == ticket; });
}

// Counts callbacks, so requests being decoded or waiting for Deliver are included.
size_t AudioLoader::Pending() const { return callbacks_.size(); }

void AudioLoader::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        DecodeResult r = job.stream ? ProbeAudio(std::make_shared<const std::vector<uint8_t>>(std::move(job.bytes)), job.type,
                                                 std::move(job.name))
                                    : DecodeAudio(job.bytes, job.type, std::move(job.name));
        {
            std::lock_guard lock(mutex_);
            results_.push_back(Result{job.ticket, std::move(r)});
        }
        app_.Wake();  // delivered in the next frame, which need not wait for its turn
    }
}

void AudioLoader::Deliver() {
    std::vector<Result> ready;
    {
        std::lock_guard lock(mutex_);
        // Swapping the list out lets callbacks run without the mutex, so they may call Load or
        // Cancel themselves.
        ready.swap(results_);
    }
    for (auto& r : ready) {
        auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [&](const auto& c) { return c.first == r.ticket; });
        if (it == callbacks_.end()) continue;  // cancelled
        // Moved out and erased before the call, because the callback may change callbacks_ and
        // invalidate the iterator.
        Done done = std::move(it->second);
        callbacks_.erase(it);
        if (done) done(std::move(r.result));
    }
}

}  // namespace engine
