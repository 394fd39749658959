#pragma once
// The mixer: every source's voice summed to 48 kHz stereo float. It runs on the audio thread
// (the SDL callback) or on the main thread when a null device pulls from it; either way the
// renderer never waits on the main thread. The main thread talks to it through a lock-free
// single-producer queue of commands; the renderer answers through atomics in each voice's shared
// state (position, end of clip, recent output for the spectrum) and hands clips it let go of back
// through a second queue, so no clip is freed on the audio thread. A streamed clip plays from an
// AudioStream that the stream worker decodes ahead; the renderer takes what is ready and plays
// silence (counted in starvedFrames) rather than wait for the decoder.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioStream.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace engine {

// Fixed-size queue for exactly one producer thread and one consumer thread.
template <class T, size_t N>
class SpscQueue {
public:
    bool TryPush(T&& v) {
        size_t t = tail_.load(std::memory_order_relaxed);
        size_t next = (t + 1) % N;
        if (next == head_.load(std::memory_order_acquire)) return false;
        slots_[t] = std::move(v);
        tail_.store(next, std::memory_order_release);
        return true;
    }
    bool TryPop(T& out) {
        size_t h = head_.load(std::memory_order_relaxed);
        if (h == tail_.load(std::memory_order_acquire)) return false;
        out = std::move(slots_[h]);
        head_.store((h + 1) % N, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> slots_{};
    std::atomic<size_t> head_{0}, tail_{0};
};

// What the renderer tells the main thread about one voice.
struct VoiceShared {
    static constexpr int kHistory = 16384;  // frames of output kept for the spectrum
    std::atomic<double> position{0};          // frames into the main clip
    std::atomic<uint32_t> startedGeneration{0};
    std::atomic<uint32_t> endedGeneration{0};
    std::atomic<uint32_t> oneShotsReceived{0};
    std::atomic<int> oneShotsActive{0};
    std::atomic<uint64_t> written{0};         // frames written to history
    std::atomic<uint64_t> starvedFrames{0};   // output frames a stream was not decoded in time for
    std::array<std::atomic<float>, kHistory> history[2];
    VoiceShared() {
        for (auto& ch : history)
            for (auto& s : ch) s.store(0, std::memory_order_relaxed);
    }
};

struct MixerCommand {
    enum Kind : uint8_t { None, Add, Remove, Play, Pause, Resume, Stop, Volume, Loop, OneShot, Master };
    Kind kind = None;
    uint32_t voice = 0;
    uint32_t generation = 0;
    float value = 0;
    bool flag = false;
    AudioClipPtr clip;
    std::shared_ptr<VoiceShared> shared;
    std::shared_ptr<AudioStream> stream;  // a playback of a streamed clip
};

class AudioMixer {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kMaxOneShots = 16;  // per voice; the oldest gives way

    // Made shared: sources and devices keep the mixer they were made with alive.
    static std::shared_ptr<AudioMixer> Create();
    // The most recently created mixer that still lives (null when none).
    static std::shared_ptr<AudioMixer> Current();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Main thread.
    uint32_t AddVoice(std::shared_ptr<VoiceShared> shared);
    void RemoveVoice(uint32_t voice);
    void Post(MixerCommand command);
    // Frees what the renderer let go of and sends commands that did not fit the queue.
    void Collect();
    // Moves waiting commands into the queue; false while some still do not fit.
    bool SendPending();
    void SetVolume(float volume);
    float Volume() const { return volume_; }
    // A new playback of a streamed clip, decoded from its start on the stream worker (started
    // with the first one).
    std::shared_ptr<AudioStream> OpenStream(AudioClipPtr clip);
    // Playbacks the worker still decodes for.
    size_t OpenStreams() const;
    // Tests and tools: until every open stream has decoded as far ahead as it may (true), or
    // `timeoutMs` passed (false).
    bool WaitForStreams(int timeoutMs);

    // Renderer (one thread at a time): `frames` interleaved stereo frames into `out`; first applies
    // every queued command (frames = 0 only applies them).
    void Render(float* out, int frames);
    uint64_t FramesRendered() const { return rendered_.load(std::memory_order_relaxed); }

private:
    AudioMixer();
    struct Shot {
        AudioClipPtr clip;
        double pos = 0;
        float scale = 1;
        std::shared_ptr<AudioStream> stream;
        int64_t wraps = 0;
    };
    struct Voice {
        uint32_t id = 0;
        std::shared_ptr<VoiceShared> shared;
        AudioClipPtr clip;
        std::shared_ptr<AudioStream> stream;
        double pos = 0;
        int64_t wraps = 0;  // loop passes completed (a stream counts its frames across them)
        uint32_t generation = 0;
        float volume = 1;
        bool playing = false, paused = false, loop = false;
        std::array<Shot, kMaxOneShots> shots;
        int shotCount = 0;
    };
    struct Garbage {
        AudioClipPtr clip;
        std::shared_ptr<VoiceShared> shared;
        std::shared_ptr<AudioStream> stream;
    };
    void Apply(MixerCommand& c);
    Voice* Find(uint32_t id);
    void Drop(AudioClipPtr clip, std::shared_ptr<VoiceShared> shared = {}, std::shared_ptr<AudioStream> stream = {});
    void ClearShots(Voice& v);
    void RenderVoice(Voice& v, int frames);

    SpscQueue<MixerCommand, 4096> commands_;
    SpscQueue<Garbage, 1024> garbage_;
    std::deque<MixerCommand> overflow_;  // main thread only
    uint32_t nextVoice_ = 1;             // main thread only
    float volume_ = 1;                   // main thread's view of the master volume
    std::unique_ptr<StreamWorker> streams_;  // main thread creates it

    // Renderer only.
    std::vector<Voice> voices_;
    std::vector<float> scratch_;
    float master_ = 1;
    std::atomic<uint64_t> rendered_{0};
};

}  // namespace engine
