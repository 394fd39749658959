#pragma once
// Decodes clips on a worker thread and hands each result to its callback on the main thread, in
// the loop's Dispatch phase:
//
//   engine::AudioLoader loader(app);
//   loader.Load(std::move(bytes), engine::AudioType::MPEG, "clip name", [](engine::DecodeResult r) {...});
//
// Open keeps a song encoded instead: the worker probes it (see ProbeAudio: its length, without keeping samples) and
// hands back a streamed clip that decodes as it plays, or the error a full decode would give.
//
// A request can be cancelled; a cancelled or outstanding request never calls back after the
// loader is gone. For tests and tools, DecodeAudio (AudioClip.h) is the synchronous call.
#include "engine/audio/AudioClip.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class App;

class AudioLoader {
public:
    using Done = std::function<void(DecodeResult)>;

    explicit AudioLoader(App& app);
    ~AudioLoader();
    AudioLoader(const AudioLoader&) = delete;
    AudioLoader& operator=(const AudioLoader&) = delete;

    uint64_t Load(std::vector<uint8_t> bytes, AudioType type, std::string name, Done done);
    uint64_t Open(std::vector<uint8_t> bytes, AudioType type, std::string name, Done done);
    void Cancel(uint64_t ticket);
    // Requests not yet delivered.
    size_t Pending() const;

private:
    struct Job {
        uint64_t ticket = 0;
        std::vector<uint8_t> bytes;
        AudioType type = AudioType::Unknown;
        std::string name;
        bool stream = false;
    };
    struct Result {
        uint64_t ticket = 0;
        DecodeResult result;
    };
    uint64_t Queue(std::vector<uint8_t> bytes, AudioType type, std::string name, bool stream, Done done);
    void Work();
    void Deliver();

    App& app_;
    int hook_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Result> results_;
    std::vector<std::pair<uint64_t, Done>> callbacks_;  // main thread only
    uint64_t next_ = 1;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace engine
