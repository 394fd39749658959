/*
 * Mixes voices, each with one main clip and several one-shots, into a stereo output. The
 * controlling side never touches voices_: it posts commands to a queue, and Render applies them
 * before mixing. Results come back through the atomics in VoiceShared, and finished clips and
 * streams through the garbage queue, which Collect empties on the main thread. Render and Collect
 * must therefore both be called regularly. Within Render, each block goes through RenderVoice and
 * MixClip into scratch_, then into the output.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace engine {
namespace {
// Also the size of scratch_, so RenderVoice must not be asked for more frames than this.
constexpr int kBlock = 1024;  // frames rendered per inner pass
std::mutex g_currentMutex;
// Weak, so that it does not keep a mixer alive. It follows the latest Create: once that mixer is
// gone Current returns null, even if an earlier one still exists.
std::weak_ptr<AudioMixer> g_current;
}  // namespace

std::shared_ptr<AudioMixer> AudioMixer::Create() {
    std::shared_ptr<AudioMixer> m(new AudioMixer());
    std::lock_guard lock(g_currentMutex);
    g_current = m;
    return m;
}

std::shared_ptr<AudioMixer> AudioMixer::Current() {
    std::lock_guard lock(g_currentMutex);
    return g_current.lock();
}

AudioMixer::AudioMixer() {
    // Voices are added while rendering; the reserve keeps the first 256 from reallocating there.
    voices_.reserve(256);
    scratch_.resize(kBlock * kChannels);
}

AudioMixer::~AudioMixer() = default;

// The id is usable at once, before Render has seen the voice: commands stay in order, so later
// ones for this id arrive after its Add.
uint32_t AudioMixer::AddVoice(std::shared_ptr<VoiceShared> shared) {
    MixerCommand c;
    c.kind = MixerCommand::Add;
    c.voice = nextVoice_++;
    c.shared = std::move(shared);
    uint32_t id = c.voice;
    Post(std::move(c));
    return id;
}

void AudioMixer::RemoveVoice(uint32_t voice) {
    MixerCommand c;
    c.kind = MixerCommand::Remove;
    c.voice = voice;
    Post(std::move(c));
}

// Moves the backlog into the queue, oldest first; false means the queue filled up before the
// backlog was empty.
bool AudioMixer::SendPending() {
    while (!overflow_.empty()) {
        if (!commands_.TryPush(std::move(overflow_.front()))) return false;
        overflow_.pop_front();
    }
    return true;
}

void AudioMixer::Post(MixerCommand command) {
    // While a backlog remains, a new command joins its end even if a queue slot has just come
    // free; otherwise a Stop could overtake the Play posted before it.
    if (SendPending() && commands_.TryPush(std::move(command))) return;
    // TryPush leaves the command untouched when the queue is full.
    overflow_.push_back(std::move(command));
}

// Frees what Drop handed over, here rather than during rendering, and retries the backlog so that
// it drains even when nothing new is posted.
void AudioMixer::Collect() {
    Garbage g;
    while (garbage_.TryPop(g)) g = Garbage{};
    SendPending();
}

std::shared_ptr<AudioStream> AudioMixer::OpenStream(AudioClipPtr clip) {
    if (!clip || !clip->streamed()) return nullptr;
    // The worker is made with the first streamed clip, so the other stream calls must cope with
    // its absence.
    if (!streams_) streams_ = std::make_unique<StreamWorker>();
    return streams_->Open(std::move(clip));
}

size_t AudioMixer::OpenStreams() const { return streams_ ? streams_->OpenStreams() : 0; }

bool AudioMixer::WaitForStreams(int timeoutMs) { return !streams_ || streams_->WaitIdle(timeoutMs); }

void AudioMixer::SetVolume(float volume) {
    // volume_ is the caller's copy; rendering uses master_, which changes only when the command is
    // applied.
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    MixerCommand c;
    c.kind = MixerCommand::Master;
    c.value = volume_;
    Post(std::move(c));
}

AudioMixer::Voice* AudioMixer::Find(uint32_t id) {
    for (auto& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

// Hands references to the main thread, since releasing the last one here could free a whole clip
// in the middle of rendering. The stream is cancelled first, without waiting for Collect.
void AudioMixer::Drop(AudioClipPtr clip, std::shared_ptr<VoiceShared> shared, std::shared_ptr<AudioStream> stream) {
    if (stream) stream->Cancel();
    if (!clip && !shared && !stream) return;
    Garbage g{std::move(clip), std::move(shared), std::move(stream)};
    // When the main thread has not collected for a long while the last reference goes here.
    if (!garbage_.TryPush(std::move(g))) g = Garbage{};
}

// Writes through v.shared, so it has to run before Remove moves that pointer away.
void AudioMixer::ClearShots(Voice& v) {
    for (int i = 0; i < v.shotCount; ++i) Drop(std::move(v.shots[i].clip), {}, std::move(v.shots[i].stream));
    v.shotCount = 0;
    v.shared->oneShotsActive.store(0, std::memory_order_release);
}

void AudioMixer::Apply(MixerCommand& c) {
    if (c.kind == MixerCommand::Master) {
        master_ = c.value;
        return;
    }
    if (c.kind == MixerCommand::Add) {
        Voice v;
        v.id = c.voice;
        v.shared = std::move(c.shared);
        voices_.push_back(std::move(v));
        return;
    }
    Voice* v = Find(c.voice);
    // The voice may have been removed already. A clip or stream sent to it still has to go back
    // through Drop.
    if (!v) {
        Drop(std::move(c.clip), {}, std::move(c.stream));
        return;
    }
    switch (c.kind) {
        case MixerCommand::Remove: {
            ClearShots(*v);
            Drop(std::move(v->clip), std::move(v->shared), std::move(v->stream));
            // The last voice fills the gap, which avoids shifting the others. Voice order is not
            // kept, and pointers from Find are stale afterwards.
            if (v != &voices_.back()) *v = std::move(voices_.back());
            voices_.pop_back();
            break;
        }
        case MixerCommand::Play:
            Drop(std::move(v->clip), {}, std::move(v->stream));
            v->clip = std::move(c.clip);
            v->stream = std::move(c.stream);
            v->wraps = 0;
            v->pos = std::max(0.0, static_cast<double>(c.value));
            v->generation = c.generation;
            v->loop = c.flag;
            v->playing = v->clip != nullptr;
            v->paused = false;
            // Position goes before the release store of the generation, so a reader that acquires
            // the new generation does not see the previous play's position.
            v->shared->position.store(v->pos, std::memory_order_relaxed);
            v->shared->startedGeneration.store(c.generation, std::memory_order_release);
            break;
        case MixerCommand::Pause: v->paused = true; break;
        case MixerCommand::Resume: v->paused = false; break;
        case MixerCommand::Stop:
            // endedGeneration is left alone: it is stored when a clip plays out, not when it is
            // stopped.
            v->playing = false;
            v->paused = false;
            v->pos = 0;
            v->shared->position.store(0, std::memory_order_relaxed);
            Drop(std::move(v->clip), {}, std::move(v->stream));
            ClearShots(*v);
            break;
        case MixerCommand::Volume: v->volume = c.value; break;
        case MixerCommand::Loop: v->loop = c.flag; break;
        case MixerCommand::OneShot: {
            if (c.clip) {
                // When full, the oldest shot gives way: the others move down one slot and the new
                // one takes the last.
                if (v->shotCount == kMaxOneShots) {
                    Drop(std::move(v->shots[0].clip), {}, std::move(v->shots[0].stream));
                    std::move(v->shots.begin() + 1, v->shots.end(), v->shots.begin());
                    --v->shotCount;
                }
                v->shots[v->shotCount++] = Shot{std::move(c.clip), 0, c.value, std::move(c.stream), 0};
            }
            v->shared->oneShotsActive.store(v->shotCount, std::memory_order_release);
            // Counted even when the command has no clip, and after oneShotsActive, so a reader
            // that acquires this count also sees the shot as active.
            v->shared->oneShotsReceived.fetch_add(1, std::memory_order_release);
            break;
        }
        default: break;
    }
}

namespace {
// 4-point, 3rd-order Hermite interpolation between y0 and y1 (ym1 before, y2 after).
inline float Hermite(float ym1, float y0, float y1, float y2, float t) {
    // The curve passes through y0 at t = 0 and y1 at t = 1 but can overshoot between them: 0, 1,
    // 1, 0 at t = 0.5 gives 1.125.
    float c1 = 0.5f * (y1 - ym1);
    float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

enum class Mixed { Playing, Ended, Starved };

// Adds `frames` output frames of `clip` from position `pos` (clip frames) into `out` (stereo),
// stepping by the clip's rate over the output rate. A streamed clip is read from `stream`, whose
// frames count on across loop passes (`wraps` passes done); when the stream has not decoded the
// frames needed yet, the rest of the block stays silent and `pos` waits there (Starved).
Mixed MixClip(const AudioClip& clip, AudioStream* stream, double& pos, int64_t& wraps, bool loop, float gain,
              float* out, int frames, int* mixedFrames) {
    *mixedFrames = 0;
    const int64_t n = clip.samples();
    if (n <= 0) return Mixed::Ended;
    const int ch = clip.channels();
    // A 44100 Hz clip advances 0.91875 clip frames per output frame at 48 kHz.
    const double step = static_cast<double>(clip.frequency()) / AudioMixer::kSampleRate;
    const float* d = clip.data().data();
    // Where clip frame i (one before the start to two past the end) is read: a neighbouring frame
    // wraps round a looping clip and holds the edge frame otherwise.
    auto index = [&](int64_t i) -> int64_t {
        if (!stream) {
            // With n = 100, frames -1 and 101 read 99 and 1 when looping, 0 and 99 when not.
            if (i < 0 || i >= n) i = loop ? ((i % n) + n) % n : std::clamp<int64_t>(i, 0, n - 1);
            return i;
        }
        if (!loop) i = std::clamp<int64_t>(i, 0, n - 1);
        // Stream frames keep counting up: with n = 100 and wraps = 2, frame -1 is 199, the end of
        // the previous pass. On the first pass there is nothing before frame 0, so it is held.
        return std::max<int64_t>(wraps * n + i, 0);
    };
    auto at = [&](int64_t i, int c) -> float { return stream ? stream->At(i, c) : d[i * ch + c]; };
    auto release = [&] {
        // The frame before `pos` is the oldest that interpolation can still read, so it is the
        // limit passed on.
        if (stream) stream->Release(index(static_cast<int64_t>(pos) - 1));
    };
    for (int i = 0; i < frames; ++i) {
        if (pos >= static_cast<double>(n)) {
            if (!loop) return Mixed::Ended;
            // Handles a jump over several passes: with n = 100, pos 250.5 adds 2 to wraps and
            // leaves 50.5.
            wraps += static_cast<int64_t>(pos / static_cast<double>(n));
            pos = std::fmod(pos, static_cast<double>(n));
        }
        int64_t a = static_cast<int64_t>(pos);
        float t = static_cast<float>(pos - static_cast<double>(a));
        // Interpolation reads up to a + 2, a whole position only a. Without looping, index stops
        // at the last frame, so the clip's end does not wait for frames that will never come.
        if (stream && index(t == 0.0f ? a : a + 2) >= stream->End()) {
            release();
            // Only a decoder that could not start fails (the probe decoded these bytes): the
            // clip is over rather than silent for ever.
            return stream->Failed() ? Mixed::Ended : Mixed::Starved;
        }
        float l, r;
        const int64_t a0 = index(a);
        // On a whole frame the sample is taken as it is. A 48 kHz clip started on one steps by
        // exactly 1 and is never interpolated.
        if (t == 0.0f) {
            l = at(a0, 0);
            r = ch > 1 ? at(a0, 1) : l;
        } else {
            const int64_t am = index(a - 1), a1 = index(a + 1), a2 = index(a + 2);
            l = Hermite(at(am, 0), at(a0, 0), at(a1, 0), at(a2, 0), t);
            // Mono goes to both sides; channels beyond the second are not read.
            r = ch > 1 ? Hermite(at(am, 1), at(a0, 1), at(a1, 1), at(a2, 1), t) : l;
        }
        out[2 * i] += l * gain;
        out[2 * i + 1] += r * gain;
        pos += step;
        *mixedFrames = i + 1;
    }
    release();
    // Reports the end in the block that reaches it, not one block later.
    if (!loop && pos >= static_cast<double>(n)) return Mixed::Ended;
    return Mixed::Playing;
}
}  // namespace

// Leaves the voice's sound in scratch_ for Render to add. A paused voice keeps the positions of
// its clip and shots and yields silence, which is still written to the history.
void AudioMixer::RenderVoice(Voice& v, int frames) {
    std::fill(scratch_.begin(), scratch_.begin() + frames * kChannels, 0.0f);
    if (!v.paused) {
        int mixed = 0;
        if (v.playing && v.clip) {
            Mixed m = MixClip(*v.clip, v.stream.get(), v.pos, v.wraps, v.loop, v.volume, scratch_.data(), frames, &mixed);
            if (m == Mixed::Ended) {
                v.playing = false;
                // The generation tells the reader which Play ended, so the end of an earlier clip
                // is not taken for that of a newer one.
                v.shared->endedGeneration.store(v.generation, std::memory_order_release);
            } else if (m == Mixed::Starved) {
                v.shared->starvedFrames.fetch_add(static_cast<uint64_t>(frames - mixed), std::memory_order_relaxed);
            }
            v.shared->position.store(v.pos, std::memory_order_relaxed);
        }
        // Closes gaps while mixing: if B of A, B, C ends, C moves into slot 1 and the order stays
        // oldest first, which dropping the oldest shot relies on.
        int kept = 0;
        for (int i = 0; i < v.shotCount; ++i) {
            Shot& s = v.shots[i];
            if (MixClip(*s.clip, s.stream.get(), s.pos, s.wraps, false, v.volume * s.scale, scratch_.data(), frames,
                        &mixed) != Mixed::Ended) {
                if (kept != i) v.shots[kept] = std::move(s);
                ++kept;
            } else {
                Drop(std::move(s.clip), {}, std::move(s.stream));
            }
        }
        for (int i = kept; i < v.shotCount; ++i) v.shots[i] = Shot{};
        if (kept != v.shotCount) {
            v.shotCount = kept;
            v.shared->oneShotsActive.store(kept, std::memory_order_release);
        }
    }
    VoiceShared& sh = *v.shared;
    // The history is a ring holding the voice after its own volume but before the master volume.
    // `written` is a running total, published last with release so that a reader acquiring it sees
    // the samples it covers.
    uint64_t w = sh.written.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        size_t at = static_cast<size_t>((w + static_cast<uint64_t>(i)) % VoiceShared::kHistory);
        sh.history[0][at].store(scratch_[2 * i], std::memory_order_relaxed);
        sh.history[1][at].store(scratch_[2 * i + 1], std::memory_order_relaxed);
    }
    sh.written.store(w + static_cast<uint64_t>(frames), std::memory_order_release);
}

void AudioMixer::Render(float* out, int frames) {
    MixerCommand c;
    // All waiting commands are applied before any sound is made, so a call with 0 frames just
    // takes the commands and does not touch `out`.
    while (commands_.TryPop(c)) {
        Apply(c);
        c = MixerCommand{};
    }
    int done = 0;
    while (done < frames) {
        int n = std::min(kBlock, frames - done);
        float* o = out + done * kChannels;
        std::fill(o, o + n * kChannels, 0.0f);
        for (auto& v : voices_) {
            RenderVoice(v, n);
            for (int i = 0; i < n * kChannels; ++i) o[i] += scratch_[i];
        }
        // Clamping comes after the master volume: voices adding up to 1.5 pass undistorted as 0.75
        // at half volume and are cut to 1 at full volume.
        for (int i = 0; i < n * kChannels; ++i) o[i] = std::clamp(o[i] * master_, -1.0f, 1.0f);
        done += n;
    }
    rendered_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
}

}  // namespace engine
