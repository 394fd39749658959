#pragma once
// Background music and sound effects on one source: the looping background music and the right and
// wrong sounds replace one another, the coin and reward sounds are layered over whatever plays.
// A scene singleton: AudioMgr::Instance().
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class AudioLoader;
}

class AudioMgr : public engine::SingletonComponent<AudioMgr> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    AudioMgr();
    ~AudioMgr() override;

    enum ClipIndex { Bgm = 0, Right = 1, Wrong = 2, Coin = 3, Reward = 4, ClipCount = 5 };

    // The one source of this manager (on the current mixer; made with the component).
    engine::AudioSource* AudioSource = nullptr;
    // By index: background music, right answer, wrong answer, coin, reward.
    std::vector<engine::AudioClipPtr> AudioClips;
    // Scene data: the clip files, by index, relative to the sounds folder.
    std::vector<std::string> ClipFiles = {"bgm.mp3", "right.mp3", "wrong.mp3", "coin.mp3", "reward.mp3"};

    void Construct();
    void Release();

    void PlayBGM();
    void StopBGM();
    void Pause();
    void PlayRightAudio();
    void PlayWrongAudio();
    void PlayCoinSound();
    void PlayRewardSound();

    // The folder of the sound files: $TQ_SOUNDS, else the one set here, else the build's folder.
    static std::string SoundsDir();
    static void SetSoundsDir(std::string dir);
    // Reads ClipFiles from SoundsDir() and decodes them on the loader's worker; a background
    // music asked for before its clip arrived starts when it does. Missing or broken files are
    // logged and leave their slot empty.
    void LoadClips();
    // The same, decoded at once on the calling thread (tests and tools).
    void LoadClipsNow();
    // Clips still being decoded.
    size_t PendingClips() const { return pending_; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    const engine::AudioClipPtr& ClipAt(int index) const;
    void PlayOnSource(int index, bool loop);

    void SetClip(int index, engine::AudioClipPtr clip);

    std::unique_ptr<engine::AudioSource> source_;
    std::unique_ptr<engine::AudioLoader> loader_;
    size_t pending_ = 0;
    bool bgmWanted_ = false;  // PlayBGM came before the background music was decoded
};
