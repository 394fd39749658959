/*
 * Turns calls on a source into commands for one mixer voice, and answers queries from local state
 * and the atomics that the renderer reports through. Play and Stop each take a new generation
 * number; comparing it with the reported ones keeps news of an earlier playback from being taken
 * for the current one. Without a mixer no command is sent.
 */
#include "engine/audio/AudioSource.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <vector>

namespace engine {

AudioSource::AudioSource(std::shared_ptr<AudioMixer> mixer)
    : mixer_(std::move(mixer)), shared_(std::make_shared<VoiceShared>()) {
    if (mixer_) voice_ = mixer_->AddVoice(shared_);
}

AudioSource::~AudioSource() {
    if (mixer_) mixer_->RemoveVoice(voice_);
}

void AudioSource::Send(MixerCommand::Kind kind, float value, bool flag, AudioClipPtr clip) {
    if (!mixer_) return;
    MixerCommand c;
    // A streamed clip plays from a fresh decode of its start each time.
    if (clip && clip->streamed()) c.stream = mixer_->OpenStream(clip);
    c.kind = kind;
    c.voice = voice_;
    // Play and Stop raise generation_ before calling Send, so the command carries the number that
    // later reports are compared with.
    c.generation = generation_;
    c.value = value;
    c.flag = flag;
    c.clip = std::move(clip);
    mixer_->Post(std::move(c));
}

void AudioSource::SetClip(AudioClipPtr clip) {
    if (clip == clip_) return;
    if (state_ != State::Stopped) Stop();
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    Send(MixerCommand::Volume, volume_);
}

void AudioSource::SetLoop(bool loop) {
    loop_ = loop;
    Send(MixerCommand::Loop, 0, loop_);
}

void AudioSource::Play() {
    if (!clip_) {
        log::Warning("AudioSource.Play: no clip to play");
        return;
    }
    ++generation_;
    state_ = State::Playing;
    Send(MixerCommand::Play, 0, loop_, clip_);
}

void AudioSource::Pause() {
    if (state_ == State::Stopped && !ShotsSounding()) return;
    // A clip that ran out by itself becomes Stopped before the state is saved, so UnPause does not
    // bring back Playing for it.
    if (state_ == State::Playing && !MainPlaying()) state_ = State::Stopped;
    // A source that only sounds one-shots pauses too; it resumes them on UnPause.
    pausedFrom_ = state_;
    state_ = State::Paused;
    Send(MixerCommand::Pause);
}

void AudioSource::UnPause() {
    if (state_ != State::Paused) return;
    state_ = pausedFrom_;
    Send(MixerCommand::Resume);
}

void AudioSource::Stop() {
    state_ = State::Stopped;
    ++generation_;
    Send(MixerCommand::Stop);
}

void AudioSource::PlayOneShot(AudioClipPtr clip, float volumeScale) {
    if (!clip) {
        log::Warning("AudioSource.PlayOneShot: no clip");
        return;
    }
    // ShotsSounding compares this count with oneShotsReceived, so a shot still waiting in the
    // queue already counts as sounding.
    ++shotsPosted_;
    Send(MixerCommand::OneShot, std::max(0.0f, volumeScale), false, std::move(clip));
}

bool AudioSource::MainPlaying() const {
    if (state_ != State::Playing) return false;
    // Also true between Play and the first render, while endedGeneration still holds an older
    // number: with generation_ 3, only a reported 3 ends this playback.
    return shared_->endedGeneration.load(std::memory_order_acquire) != generation_;
}

bool AudioSource::ShotsSounding() const {
    if (!mixer_) return false;
    uint32_t received = shared_->oneShotsReceived.load(std::memory_order_acquire);
    return received < shotsPosted_ || shared_->oneShotsActive.load(std::memory_order_acquire) > 0;
}

bool AudioSource::isPlaying() const {
    if (state_ == State::Paused) return false;
    if (state_ == State::Playing && !MainPlaying()) state_ = State::Stopped;
    return state_ == State::Playing || ShotsSounding();
}

double AudioSource::time() const {
    if (!clip_ || clip_->frequency() <= 0) return 0;
    // Until the renderer reports this generation, position may still belong to an earlier
    // playback.
    if (shared_->startedGeneration.load(std::memory_order_acquire) != generation_) return 0;
    double pos = shared_->position.load(std::memory_order_relaxed);
    return std::min(pos, static_cast<double>(clip_->samples())) / clip_->frequency();
}

void AudioSource::GetOutputData(std::span<float> samples, int channel) const {
    std::fill(samples.begin(), samples.end(), 0.0f);
    if (samples.empty() || samples.size() > static_cast<size_t>(VoiceShared::kHistory)) return;
    const int ch = std::clamp(channel, 0, 1);
    const uint64_t written = shared_->written.load(std::memory_order_acquire);
    const uint64_t n = samples.size();
    for (uint64_t j = 0; j < n; ++j) {
        // With 100 frames written and 256 wanted, j below 156 stays zero and j = 156 reads frame
        // 0. The sum avoids written - n, which would wrap around in unsigned arithmetic.
        if (written + j < n) continue;  // before the first frame
        uint64_t frame = written - n + j;
        samples[j] = shared_->history[ch][frame % VoiceShared::kHistory].load(std::memory_order_relaxed);
    }
}

void AudioSource::GetSpectrumData(std::span<float> samples, int channel, FFTWindow window) const {
    if (!IsValidSpectrumSize(samples.size())) {
        log::Error("AudioSource.GetSpectrumData: {} bands; use a power of two from 64 to 8192", samples.size());
        std::fill(samples.begin(), samples.end(), 0.0f);
        return;
    }
    if (!isPlaying()) {
        std::fill(samples.begin(), samples.end(), 0.0f);
        return;
    }
    // Two samples go in per band, so the largest size, 8192, needs 16384 samples: exactly
    // kHistory, beyond which GetOutputData gives only zeros.
    std::vector<float> input(samples.size() * 2);
    GetOutputData(input, channel);
    ComputeSpectrum(input, samples, window);
}

}  // namespace engine
