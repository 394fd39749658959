#pragma once
// Where the mixer's output goes.
//
// SdlAudioDevice opens the system's audio output (48 kHz stereo float) and renders from SDL's
// audio thread. NullAudioDevice renders on the main thread in step with the loop: every frame it
// pulls as many frames as the frame's real time is long (headless runs and tests), and can keep
// what it rendered for a test to look at.
//
// Both attach to an App: a hook hands released clips back and pulls (null device) each frame.
#include "engine/audio/AudioMixer.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class App;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual const char* Name() const = 0;
    AudioMixer& Mixer() const { return *mixer_; }
    const std::shared_ptr<AudioMixer>& SharedMixer() const { return mixer_; }

protected:
    AudioDevice(std::shared_ptr<AudioMixer> mixer, App* app);
    void Detach();
    std::shared_ptr<AudioMixer> mixer_;
    App* app_ = nullptr;
    int hook_ = 0;
};

class NullAudioDevice : public AudioDevice {
public:
    // With an App, renders in its LateUpdate phase; without one, only by Pull.
    explicit NullAudioDevice(std::shared_ptr<AudioMixer> mixer, App* app = nullptr);
    ~NullAudioDevice() override;
    const char* Name() const override { return "null"; }

    // Renders `frames` frames now (interleaved stereo) and returns them.
    const std::vector<float>& Pull(int frames);
    // Renders the frames that `seconds` of real time are worth (fractions carried over).
    void Advance(double seconds);

    // Tests and tools: before rendering, waits (at most `timeoutMs` each time) for the stream
    // worker to decode ahead, rendering in pieces a stream's ring holds, so that a loop stepped
    // faster than real time hears every frame of a streamed clip. Off (0) by default: a game's
    // frame never waits on the decoder.
    void SetAwaitStreams(int timeoutMs) { awaitMs_ = timeoutMs; }

    // Keeps every rendered frame for inspection.
    void SetCapture(bool on) { capture_ = on; }
    const std::vector<float>& Captured() const { return captured_; }
    void ClearCaptured() { captured_.clear(); }

private:
    std::vector<float> buffer_;
    std::vector<float> captured_;
    double carry_ = 0;
    bool capture_ = false;
    int awaitMs_ = 0;
};

class SdlAudioDevice : public AudioDevice {
public:
    // Opens the default output; check Ok() / Error(). Initialises SDL's audio subsystem if needed.
    explicit SdlAudioDevice(std::shared_ptr<AudioMixer> mixer, App* app = nullptr);
    ~SdlAudioDevice() override;
    const char* Name() const override { return "sdl"; }
    bool Ok() const { return device_ != 0; }
    const std::string& Error() const { return error_; }

private:
    static void Callback(void* self, unsigned char* stream, int len);
    unsigned device_ = 0;
    bool ownsSubsystem_ = false;
    std::string error_;
};

// The SDL device when it opens, otherwise (or when `headless`) the null device.
std::unique_ptr<AudioDevice> OpenAudioDevice(std::shared_ptr<AudioMixer> mixer, App* app, bool headless);

}  // namespace engine
