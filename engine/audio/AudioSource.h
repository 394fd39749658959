#pragma once
// A player of clips on the mixer, with the controls a game expects:
//
//   engine::AudioSource music;                 // on AudioMixer::Current()
//   music.SetClip(clip); music.SetLoop(true); music.SetVolume(0.8f);
//   music.Play();                              // from the start
//   music.Pause(); music.UnPause();            // keeps the position
//   music.PlayOneShot(coin, 0.35f);            // layered over whatever plays
//   music.GetSpectrumData(bands, 0, engine::FFTWindow::BlackmanHarris);
//
// A streamed clip (AudioStream.h) behaves the same; it is decoded ahead on the stream worker while
// it plays, from its start again at every Play.
//
// Main thread only. isPlaying() is false for a paused or stopped source and turns false by
// itself when a non-looping clip and every one-shot have finished.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/FrequencyAnalysis.h"

#include <memory>
#include <span>

namespace engine {

class AudioSource {
public:
    explicit AudioSource(std::shared_ptr<AudioMixer> mixer = AudioMixer::Current());
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    const AudioClipPtr& clip() const { return clip_; }
    // A new clip stops the source.
    void SetClip(AudioClipPtr clip);
    float volume() const { return volume_; }
    void SetVolume(float volume);  // 0 … 1
    bool loop() const { return loop_; }
    void SetLoop(bool loop);

    void Play();      // the clip from its start (also from pause)
    void Pause();     // holds the clip and the one-shots where they are
    void UnPause();   // goes on from where Pause held
    void Stop();      // back to the start; drops the one-shots
    void PlayOneShot(AudioClipPtr clip, float volumeScale = 1.0f);

    bool isPlaying() const;
    bool isPaused() const { return state_ == State::Paused; }
    // Seconds into the clip.
    double time() const;

    // The source's recent output of one channel (0 left, 1 right): newest sample last.
    void GetOutputData(std::span<float> samples, int channel) const;
    // `samples.size()` bands (a power of two from 64 to 8192); zeros when nothing plays.
    void GetSpectrumData(std::span<float> samples, int channel, FFTWindow window) const;

    bool HasMixer() const { return mixer_ != nullptr; }

private:
    enum class State { Stopped, Playing, Paused };
    void Send(MixerCommand::Kind kind, float value = 0, bool flag = false, AudioClipPtr clip = {});
    bool MainPlaying() const;
    bool ShotsSounding() const;

    std::shared_ptr<AudioMixer> mixer_;
    std::shared_ptr<VoiceShared> shared_;
    uint32_t voice_ = 0;
    AudioClipPtr clip_;
    float volume_ = 1;
    bool loop_ = false;
    mutable State state_ = State::Stopped;
    State pausedFrom_ = State::Stopped;
    uint32_t generation_ = 0;
    uint32_t shotsPosted_ = 0;
};

}  // namespace engine
