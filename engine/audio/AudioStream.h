#pragma once
// Songs kept compressed and decoded while they play.
//
// A streamed clip (AudioClip::Streamed) holds the encoded bytes and what a probe learnt from them
// (rate, channels, exact length). Each playback of it gets an AudioStream: a ring of decoded
// frames that the stream worker keeps filled ahead of the renderer, which only reads what is
// ready and plays silence rather than wait. Decoding never runs on the main thread or the audio
// thread.
//
//   auto r = engine::ProbeAudio(bytes, engine::AudioType::MPEG, "song");  // on a worker
//   source.SetClip(r.clip); source.Play();                                // decoded as it plays
#include "engine/audio/AudioClip.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct mpg123_handle_struct;

namespace engine {

// Called before every MPEG frame is decoded, on the decoding thread (tests check which one).
using DecodeHook = void (*)();
void SetDecodeHook(DecodeHook hook);

// MPEG audio decoded frame by frame from bytes held in memory (fed to the decoder in chunks, so
// it keeps no copy of its own).
class Mp3Reader {
public:
    enum class Status { Audio, End, Error };

    explicit Mp3Reader(std::span<const uint8_t> bytes);
    ~Mp3Reader();
    Mp3Reader(const Mp3Reader&) = delete;
    Mp3Reader& operator=(const Mp3Reader&) = delete;

    // The next frame's interleaved samples in `audio` (valid until the next call). End after the
    // last frame, and after a broken frame that follows good audio; Error with Error() otherwise.
    Status Next(std::span<const float>& audio);
    int rate() const { return static_cast<int>(rate_); }
    int channels() const { return channels_; }
    // Frames the stream declares (its info frame), 0 when it does not say.
    int64_t DeclaredLength() const;
    const std::string& Error() const { return error_; }

private:
    Status Fail(std::string message);

    std::span<const uint8_t> bytes_;
    size_t fed_ = 0;
    mpg123_handle_struct* handle_ = nullptr;
    long rate_ = 0;
    int channels_ = 0;
    bool produced_ = false;
    std::string error_;
};

// A streamed clip of the exact length a full decode gives, or the error a full decode gives. A
// whole stream with an info frame is probed quickly (its first frames decoded, every frame header
// scanned, the declared length confirmed); any other is decoded once, keeping no samples. Formats
// other than MPEG audio are small sounds here and are decoded whole.
DecodeResult ProbeAudio(std::shared_ptr<const std::vector<uint8_t>> bytes, AudioType type, std::string name = {});

// One playback of a streamed clip. Frames are counted from the start of the playback across loop
// passes ("virtual" frames: frame v is the clip's frame v % samples()), so a loop wrap is just the
// next frame. The worker writes, one renderer reads.
class AudioStream {
public:
    static constexpr int64_t kCapacity = 32768;  // frames decoded ahead (≈ 0.7 s)

    explicit AudioStream(AudioClipPtr clip);
    ~AudioStream();

    const AudioClipPtr& clip() const { return clip_; }

    // Worker: decodes while there is room; true when it decoded anything.
    bool Fill();

    // Renderer: frames [Begin(), End()) are ready.
    int64_t Begin() const { return released_.load(std::memory_order_relaxed); }
    int64_t End() const { return written_.load(std::memory_order_acquire); }
    float At(int64_t frame, int channel) const {
        return ring_[static_cast<size_t>((frame % kCapacity) * channels_ + channel)];
    }
    // Frames before `frame` are no longer needed.
    void Release(int64_t frame);

    // No more decoding; the worker lets go of a cancelled stream.
    void Cancel() { cancelled_.store(true, std::memory_order_release); }
    bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Full or finished: nothing for the worker to do until the renderer releases frames.
    bool Idle() const;
    bool Failed() const { return failed_.load(std::memory_order_acquire); }

private:
    AudioClipPtr clip_;
    int channels_;
    int64_t length_;
    std::unique_ptr<Mp3Reader> reader_;
    int64_t passFrames_ = 0;  // frames of the current pass written
    std::vector<float> ring_;
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> released_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> failed_{false};
};

// The thread that keeps every open stream decoded ahead.
class StreamWorker {
public:
    StreamWorker();
    ~StreamWorker();
    StreamWorker(const StreamWorker&) = delete;
    StreamWorker& operator=(const StreamWorker&) = delete;

    // Main thread: a new playback of the clip, decoding from its start.
    std::shared_ptr<AudioStream> Open(AudioClipPtr clip);
    // Streams not yet let go of (cancelled ones leave on the worker's next pass).
    size_t OpenStreams() const;
    // Blocks until every open stream is full or finished and the cancelled ones are let go of, at most `timeoutMs`
    // (tests and tools, so that the renderer finds whole rings). False on time-out.
    bool WaitIdle(int timeoutMs);

private:
    void Work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<AudioStream>> streams_;
    bool stop_ = false;
    bool passIdle_ = true;
    std::thread thread_;
};

}  // namespace engine
