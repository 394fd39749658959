/*
 * Drives the sound manager through its clip loading and its play, stop and pause calls, against
 * real sound files and the null device. The manager starts with its clips pending; frames have to
 * be stepped until none is left, and then the background music starts by itself. One source serves
 * everything: the answer sounds replace its clip, while the coin and reward sounds are laid over
 * whatever it holds. The tests therefore read its clip, loop flag and play time to tell the cases
 * apart, and use captured output where audibility matters.
 */
#include "AudioFixture.h"

#include "game/audio/AudioMgr.h"

#include <cmath>

namespace tq_audio_test {
namespace {

class AudioMgrTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        // Set before any manager is made, because creating one already starts reading the files.
        AudioMgr::SetSoundsDir(TQ_SOUNDS_DIR);
    }
    void TearDown() override {
        // The manager goes first, while the device and the rest of the base fixture still stand.
        if (mgr_) engine::DestroyImmediate(mgr_->element());
        mgr_ = nullptr;
        AudioMgr::SetSoundsDir("");
        AudioFixture::TearDown();
    }
    AudioMgr* MakeMgr() {
        mgr_ = engine::Element::Create("AudioMgr")->AddComponent<AudioMgr>();
        return mgr_;
    }
    // Uses EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
    // yields a value.
    AudioMgr* MakeLoadedMgr() {
        auto* m = MakeMgr();
        EXPECT_TRUE(RunUntil([&] { return m->PendingClips() == 0; }));
        return m;
    }
    // Dereferences mgr_, so MakeMgr or MakeLoadedMgr has to run first.
    engine::AudioSource& Src() { return *mgr_->AudioSource; }

    AudioMgr* mgr_ = nullptr;
};

TEST_F(AudioMgrTest, StartsTheLoopingBackgroundMusicWhenItsClipIsDecoded) {
    auto* m = MakeMgr();
    EXPECT_EQ(m->PendingClips(), 5u);
    EXPECT_FALSE(Src().isPlaying());  // still decoding, off the main thread
    ASSERT_TRUE(RunUntil([&] { return m->PendingClips() == 0; }));
    ASSERT_EQ(m->AudioClips.size(), 5u);
    for (const auto& clip : m->AudioClips) {
        ASSERT_TRUE(clip);
        EXPECT_GT(clip->length(), 0.05);
    }
    EXPECT_GT(m->AudioClips[AudioMgr::Bgm]->length(), m->AudioClips[AudioMgr::Wrong]->length());
    EXPECT_TRUE(Src().isPlaying());
    EXPECT_EQ(Src().clip(), m->AudioClips[AudioMgr::Bgm]);
    EXPECT_TRUE(Src().loop());
    // The background music is audible in the device's output.
    device_->SetCapture(true);
    app_.Advance(0.5);
    float peak = 0;
    for (float s : device_->Captured()) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.01f);
}

TEST_F(AudioMgrTest, TheBackgroundMusicStaysEncodedAndTheShortSoundsAreDecoded) {
    auto* m = MakeLoadedMgr();
    ASSERT_EQ(m->AudioClips.size(), 5u);
    EXPECT_TRUE(m->AudioClips[AudioMgr::Bgm]->streamed());
    for (int i : {AudioMgr::Right, AudioMgr::Wrong, AudioMgr::Coin, AudioMgr::Reward})
        EXPECT_FALSE(m->AudioClips[static_cast<size_t>(i)]->streamed()) << i;
    // It loops across its end like the decoded clip did.
    const double length = m->AudioClips[AudioMgr::Bgm]->length();
    // The music has been running since loading, so the start point is read, not assumed. With a 30
    // s clip at 0.2 s, advancing 30.5 s wraps once and lands at 0.7 s.
    const double start = Src().time();
    app_.Advance(length + 0.5);
    EXPECT_TRUE(Src().isPlaying());
    EXPECT_NEAR(Src().time(), std::fmod(start + 0.5, length), 0.05);
}

TEST_F(AudioMgrTest, StoppedBeforeItsClipArrivedTheBackgroundMusicStaysSilent) {
    auto* m = MakeMgr();
    // The stop comes while all clips are pending; it has to outlast the decoding, or the arriving
    // clip would start the music.
    m->StopBGM();
    ASSERT_TRUE(RunUntil([&] { return m->PendingClips() == 0; }));
    app_.Advance(0.1);
    EXPECT_FALSE(Src().isPlaying());
    m->PlayBGM();
    EXPECT_TRUE(Src().isPlaying());
    EXPECT_EQ(Src().clip(), m->AudioClips[AudioMgr::Bgm]);
}

TEST_F(AudioMgrTest, RepeatedPlayBgmDoesNotRestartIt) {
    auto* m = MakeLoadedMgr();
    app_.Advance(1.0);
    const double before = Src().time();
    EXPECT_GT(before, 0.5);
    m->PlayBGM();
    // No frame has passed, so an equal time is fine; a restart would drop it to 0.
    EXPECT_GE(Src().time(), before);
    app_.Advance(0.2);
    EXPECT_GT(Src().time(), before);
}

TEST_F(AudioMgrTest, PlayBgmWaitsForTheWrongAnswerSoundToEnd) {
    auto* m = MakeLoadedMgr();
    m->PlayWrongAudio();
    EXPECT_EQ(Src().clip(), m->AudioClips[AudioMgr::Wrong]);
    EXPECT_FALSE(Src().loop());
    EXPECT_TRUE(Src().isPlaying());
    m->PlayBGM();
    EXPECT_EQ(Src().clip(), m->AudioClips[AudioMgr::Wrong]);  // nothing while the sound plays
    app_.Advance(m->AudioClips[AudioMgr::Wrong]->length() + 0.2);
    // The refused PlayBGM was not queued: the source stays stopped until it is asked again.
    EXPECT_FALSE(Src().isPlaying());
    m->PlayBGM();
    EXPECT_EQ(Src().clip(), m->AudioClips[AudioMgr::Bgm]);
    EXPECT_TRUE(Src().loop());
    EXPECT_TRUE(Src().isPlaying());

    m->PlayRightAudio();
    EXPECT_EQ(Src().clip(), m->AudioClips[AudioMgr::Right]);
    EXPECT_FALSE(Src().loop());
}

TEST_F(AudioMgrTest, CoinAndRewardSoundsPlayOverTheBackgroundMusic) {
    auto* m = MakeLoadedMgr();
    app_.Advance(0.5);
    const double before = Src().time();
    m->PlayCoinSound();
    m->PlayRewardSound();
    EXPECT_EQ(Src().clip(), m->AudioClips[AudioMgr::Bgm]);
    app_.Advance(0.2);
    EXPECT_TRUE(Src().isPlaying());
    EXPECT_GT(Src().time(), before);  // not restarted

    // Over a stopped source the sound plays alone and ends by itself.
    m->StopBGM();
    device_->SetCapture(true);
    m->PlayCoinSound();
    EXPECT_TRUE(Src().isPlaying());
    app_.Advance(0.1);
    float peak = 0;
    for (float s : device_->Captured()) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.001f);
    app_.Advance(m->AudioClips[AudioMgr::Coin]->length() + 0.2);
    EXPECT_FALSE(Src().isPlaying());
}

TEST_F(AudioMgrTest, PausedBackgroundMusicStartsAgainFromTheBeginning) {
    auto* m = MakeLoadedMgr();
    app_.Advance(1.0);
    m->Pause();
    EXPECT_FALSE(Src().isPlaying());
    m->PlayBGM();
    EXPECT_TRUE(Src().isPlaying());
    // The pause came about 1 s in, so a time under 0.1 s shows that the position was dropped.
    EXPECT_LT(Src().time(), 0.1);
}

TEST_F(AudioMgrTest, MissingSoundFilesAreLoggedAndNothingPlays) {
    AudioMgr::SetSoundsDir(dir_.Path() + "/no-sounds");
    // The capture must exist before the manager, which logs the unreadable files while it is
    // created.
    engine::LogCapture log;
    auto* m = MakeMgr();
    // An unreadable file does not count as pending, so there is nothing to wait for.
    EXPECT_EQ(m->PendingClips(), 0u);
    EXPECT_EQ(log.Count("AudioMgr: cannot read the sound"), 5);
    m->PlayBGM();
    m->PlayCoinSound();
    m->PlayWrongAudio();
    app_.Advance(0.1);
    EXPECT_FALSE(Src().isPlaying());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no sound at index 3"));
}

}  // namespace
}  // namespace tq_audio_test
