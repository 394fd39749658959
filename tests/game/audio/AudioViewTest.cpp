/*
 * Checks the spectrum bars: their layout, how their heights follow the sound, and which audio
 * source a view listens to. The fixture feeds a view from a source of its own, playing generated
 * clips whose spectrum is known in advance. Stepping the app renders audio and updates the bars,
 * so heights are read only after an advance. The last test leaves the bars aside and follows the
 * choice of source.
 */
#include "AudioFixture.h"

#include "engine/gui/Graphic.h"
#include "engine/gui/Image.h"
#include "game/audio/AudioMgr.h"
#include "game/audio/AudioView.h"

#include <cmath>
#include <numbers>

namespace tq_audio_test {
namespace {

class AudioViewTest : public AudioFixture {
protected:
    // The bars are built in Start during the step at the end, so the counts, spacing, colour and
    // source have to be set before it.
    AudioView* MakeView(int viewCount, float space = 2) {
        auto* root = engine::Element::Create("Loading");
        auto* bars = engine::Element::Create("Spectrum", root);
        bars->SetSizeDelta({320, 100});
        auto* v = bars->AddComponent<AudioView>();
        v->ViewCount = viewCount;
        v->Space = space;
        v->StartColor = engine::Color(0.2f, 0.8f, 1.0f, 1.0f);
        v->audioSource = &source_;
        app_.Step(0.02);  // Start
        return v;
    }
    // Two seconds of mono sound. A frequency that is a multiple of 0.5 Hz fits whole cycles into
    // it (0.5 Hz gives exactly one), so the loop has no jump that would add other frequencies.
    static engine::AudioClipPtr Sine(float hz, float amplitude) {
        std::vector<float> s(48000 * 2);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = amplitude * std::sin(2 * std::numbers::pi_v<float> * hz * static_cast<float>(i) / 48000.0f);
        return std::make_shared<engine::AudioClip>("sine", 48000, 1, std::move(s));
    }
    void PlayLoop(engine::AudioClipPtr clip) {
        source_.SetClip(std::move(clip));
        source_.SetLoop(true);
        source_.Play();
    }
    static float BarHeight(const AudioView* v, size_t i) { return v->UIS[i]->SizeDelta().y; }

    engine::AudioSource source_{mixer_};
};

TEST_F(AudioViewTest, BarsAreLaidOutInsideTheElement) {
    auto* v = MakeView(32);
    EXPECT_EQ(v->LlineCount, 64);
    EXPECT_EQ(v->_smaples.size(), 64u);
    ASSERT_EQ(v->UIS.size(), 32u);
    EXPECT_FLOAT_EQ(v->Height, 100);
    // 32 bars leave 31 gaps of 2: (320 - 62) / 32 = 8.0625 wide. Bar 31 starts at 31 * 10.0625 =
    // 311.9375 and so ends at 320.
    const float w = (320 - 2 * 31) / 32.0f;
    for (size_t i = 0; i < v->UIS.size(); ++i) {
        auto* bar = v->UIS[i];
        EXPECT_EQ(bar->Name(), "Item_" + std::to_string(i));
        EXPECT_EQ(bar->Parent(), v->element());
        EXPECT_NE(bar->GetComponent<engine::gui::RectMask>(), nullptr);
        EXPECT_FLOAT_EQ(bar->SizeDelta().x, w);
        EXPECT_FLOAT_EQ(bar->AnchoredPosition().x, static_cast<float>(i) * (w + 2));
        auto* bottom = bar->Find("Bottom");
        ASSERT_NE(bottom, nullptr);
        auto* image = bottom->GetComponent<engine::gui::Image>();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->color(), v->StartColor);
        EXPECT_FLOAT_EQ(bottom->SizeDelta().y, 100);
    }
    // The last bar ends at the element's right edge.
    EXPECT_NEAR(v->UIS.back()->AnchoredPosition().x + w, 320, 1e-3);

    // More bars than 64 take the next power of two of bands.
    auto* wide = MakeView(100, 0);
    EXPECT_EQ(wide->LlineCount, 128);
    EXPECT_EQ(wide->UIS.size(), 100u);
}

TEST_F(AudioViewTest, ATonePeaksItsOwnBandAndAStoppedSourceFallsFlat) {
    auto* v = MakeView(32);
    // 48 kHz over 128 samples: bands of 375 Hz; 1500 Hz sits on band 4.
    PlayLoop(Sine(1500, 0.8f));
    app_.Advance(1.0);
    EXPECT_GT(BarHeight(v, 4), 20);
    // Only bands well away from 4 are compared, so some spread into its neighbours does not
    // matter.
    for (size_t i : {0u, 12u, 20u, 31u}) EXPECT_LT(BarHeight(v, i), BarHeight(v, 4) / 4) << i;

    source_.Stop();
    app_.Advance(2.0);
    for (size_t i = 0; i < v->UIS.size(); ++i) EXPECT_LT(BarHeight(v, i), 0.01f) << i;
}

TEST_F(AudioViewTest, ASilentButPlayingSourceKeepsTheBarsSlightlyUp) {
    auto* v = MakeView(32);
    PlayLoop(std::make_shared<engine::AudioClip>("silence", 48000, 1, std::vector<float>(48000, 0.0f)));
    app_.Advance(1.0);
    for (size_t i = 0; i < v->UIS.size(); ++i) {
        // Unlike after a stop, the bars must not reach zero: playing alone keeps them up, but
        // below a tenth of the full height of 100.
        EXPECT_GT(BarHeight(v, i), 0.0f) << i;
        EXPECT_LT(BarHeight(v, i), 10.0f) << i;
    }
}

TEST_F(AudioViewTest, TheCommonHeightFollowsTheLowestBand) {
    auto* v = MakeView(16);
    v->UseBaseFloat = true;
    v->BaseScale = 2;
    PlayLoop(Sine(0.5f, 0.8f));  // a slow swing: all its energy in band 0
    // By 0.3 s the swing has left its zero start and stands near 0.8 * sin(0.3 * pi) = 0.65.
    app_.Advance(0.3);
    EXPECT_GT(v->BaseFloat, 0.0f);
    const float common = v->BaseFloat * v->Height;
    // Every bar stands at least about as high as the common height.
    for (size_t i = 1; i < v->UIS.size(); ++i) EXPECT_GT(BarHeight(v, i), 0.5f * common) << i;
    v->UseBaseFloat = false;
    app_.Advance(0.02);
    // Switched off, the value is cleared exactly within a frame instead of fading out.
    EXPECT_EQ(v->BaseFloat, 0.0f);
}

// No frame is stepped between the checks, so each answer comes from a lookup at the call. The
// music player's source is the default, a name in Source selects the manager's, and a source set
// directly wins over both.
TEST_F(AudioViewTest, TheNamedManagerSourceIsWatched) {
    auto* root = engine::Element::Create("Loading");
    auto* v = root->AddComponent<AudioView>();
    EXPECT_EQ(v->WatchedSource(), nullptr);
    auto* music = MakeMusic();
    EXPECT_EQ(v->WatchedSource(), music->Audios);
    AudioMgr::SetSoundsDir(TQ_SOUNDS_DIR);
    auto* mgr = engine::Element::Create("AudioMgr")->AddComponent<AudioMgr>();
    v->Source = "AudioMgr";
    EXPECT_EQ(v->WatchedSource(), mgr->AudioSource);
    v->audioSource = &source_;
    EXPECT_EQ(v->WatchedSource(), &source_);
    // The folder is static and outlives the test, and this fixture's teardown does not reset it.
    AudioMgr::SetSoundsDir("");
}

}  // namespace
}  // namespace tq_audio_test
