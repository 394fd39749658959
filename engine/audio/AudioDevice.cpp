/*
 * Drives an AudioMixer from either the main loop or SDL's audio callback. Rendering is what makes
 * the mixer take its queued commands, and Collect is what frees the clips it has let go of, so
 * both devices keep both going. The null device does them together in Pull, while the SDL device
 * renders on the audio thread and collects from a LateUpdate hook.
 */
#include "engine/audio/AudioDevice.h"

#include "engine/base/App.h"
#include "engine/base/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

AudioDevice::AudioDevice(std::shared_ptr<AudioMixer> mixer, App* app) : mixer_(std::move(mixer)), app_(app) {}

// The hooks capture `this`, so each derived destructor calls this before its members go. Clearing
// hook_ makes a second call harmless.
void AudioDevice::Detach() {
    if (app_ && hook_) app_->RemoveHook(hook_);
    hook_ = 0;
}

NullAudioDevice::NullAudioDevice(std::shared_ptr<AudioMixer> mixer, App* app) : AudioDevice(std::move(mixer), app) {
    if (app_) {
        // Late in the frame, so what Update started this frame is heard this frame.
        hook_ = app_->AddHook(Phase::LateUpdate, [this] { Advance(app_->GetTime().unscaledDeltaTime); }, 1000);
    }
}

NullAudioDevice::~NullAudioDevice() { Detach(); }

const std::vector<float>& NullAudioDevice::Pull(int frames) {
    // Rendering on this thread: apply a backlog that overflowed the queue before the audio.
    while (!mixer_->SendPending()) mixer_->Render(nullptr, 0);
    buffer_.resize(static_cast<size_t>(std::max(frames, 0)) * AudioMixer::kChannels);
    // The pieces matter because a single large Render could need more decoded frames than a ring
    // holds; waiting before each one lets the worker refill it.
    if (awaitMs_ > 0) {
        mixer_->Render(buffer_.data(), 0);  // takes the commands: a Stop is heard at once
        constexpr int kPiece = 4096;  // well inside a stream's ring at any clip rate
        for (int done = 0; done < frames; done += kPiece) {
            mixer_->WaitForStreams(awaitMs_);
            mixer_->Render(buffer_.data() + static_cast<size_t>(done) * AudioMixer::kChannels, std::min(kPiece, frames - done));
        }
    } else {
        mixer_->Render(buffer_.data(), std::max(frames, 0));  // none: only takes the commands
    }
    mixer_->Collect();
    if (capture_) captured_.insert(captured_.end(), buffer_.begin(), buffer_.end());
    return buffer_;
}

void NullAudioDevice::Advance(double seconds) {
    if (seconds <= 0) return;
    carry_ += seconds * AudioMixer::kSampleRate;
    // The small bias keeps rounding error from losing a frame: 799.9999999 counts as 800, and the
    // slightly negative carry left over becomes 0. Otherwise 480.48 pulls 480 frames and carries
    // 0.48.
    double whole = std::floor(carry_ + 1e-6);
    carry_ -= whole;
    if (carry_ < 0) carry_ = 0;
    Pull(static_cast<int>(whole));
}

SdlAudioDevice::SdlAudioDevice(std::shared_ptr<AudioMixer> mixer, App* app) : AudioDevice(std::move(mixer), app) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error_ = SDL_GetError();
            return;
        }
        ownsSubsystem_ = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = AudioMixer::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::kChannels;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    // With no format changes allowed, SDL converts for the hardware itself, so Callback can rely
    // on the wanted format and `have` goes unread.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error_ = SDL_GetError();
        return;
    }
    if (app_) hook_ = app_->AddHook(Phase::LateUpdate, [this] { mixer_->Collect(); }, 1000);
    // SDL opens devices paused; the callback starts running from here.
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudioDevice::~SdlAudioDevice() {
    Detach();
    if (device_) SDL_CloseAudioDevice(device_);  // waits for a running callback to return
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Callback(void* self, unsigned char* stream, int len) {
    auto* d = static_cast<SdlAudioDevice*>(self);
    int frames = len / static_cast<int>(sizeof(float) * AudioMixer::kChannels);
    d->mixer_->Render(reinterpret_cast<float*>(stream), frames);
}

std::unique_ptr<AudioDevice> OpenAudioDevice(std::shared_ptr<AudioMixer> mixer, App* app, bool headless) {
    if (!headless) {
        // The mixer is copied here, not moved, since the null device needs it if opening fails.
        auto sdl = std::make_unique<SdlAudioDevice>(mixer, app);
        if (sdl->Ok()) return sdl;
        log::Warning("audio: no output device ({}), playing silently", sdl->Error());
    }
    return std::make_unique<NullAudioDevice>(std::move(mixer), app);
}

}  // namespace engine
