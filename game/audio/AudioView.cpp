/*
 * Shows the spectrum of an audio source as a row of bars that ease towards the level of their
 * band. Start fixes the band count, the sample buffer and the full height, then builds the bars;
 * each FixedUpdate looks up the source, refills the buffer and moves bar i towards sample i. Only
 * the mask's height changes, so the image under it is uncovered rather than stretched. Changes to
 * the element's size or to ViewCount after Start are not followed.
 */
#include "game/audio/AudioView.h"

#include "engine/base/App.h"
#include "engine/base/Random.h"
#include "engine/gui/Graphic.h"
#include "engine/gui/Image.h"
#include "game/audio/AudioMgr.h"
#include "game/audio/RequestMusic.h"

#include <algorithm>
#include <span>
#include <string>

namespace {

constexpr int32_t kMinBands = 64;
constexpr int32_t kMaxBands = 8192;
constexpr float kQuietLevel = 0.0005f;
constexpr float kQuietNoise = 0.001f;

// The clamp makes a long time step land on the target instead of shooting past it.
float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// The spectrum takes a power of two of bands: at least 64, enough for every bar.
int32_t BandsFor(int32_t viewCount) {
    // Doubling from 64 keeps the power of two: 64 bars give 64 bands and 100 bars give 128. The
    // upper limit of 8192 is itself reached by doubling, so it is met exactly.
    int32_t bands = kMinBands;
    while (bands < viewCount && bands < kMaxBands) bands *= 2;
    return bands;
}

}  // namespace

const engine::meta::TypeInfo& AudioView::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<AudioView, engine::Component>("AudioView")
                                 .Field("Source", &AudioView::Source)
                                 .Field("ViewCount", &AudioView::ViewCount)
                                 .Field("Space", &AudioView::Space)
                                 .Field("BottmSprite", &AudioView::BottmSprite)
                                 .Field("BottmSprites", &AudioView::BottmSprites)
                                 .Field("UseArray", &AudioView::UseArray)
                                 .Field("StartColor", &AudioView::StartColor)
                                 .Field("BaseScale", &AudioView::BaseScale)
                                 .Field("UseBaseFloat", &AudioView::UseBaseFloat)
                                 .Field("ChangeSpeed", &AudioView::ChangeSpeed);
    return type;
}

// Looked up anew on each step, so a manager that appears or goes away later is noticed. A source
// set in code wins, and any name other than "AudioMgr" means RequestMusic.
engine::AudioSource* AudioView::WatchedSource() const {
    if (audioSource) return audioSource;
    if (Source == "AudioMgr") {
        if (AudioMgr* mgr = AudioMgr::Instance()) return mgr->AudioSource;
        return nullptr;
    }
    if (RequestMusic* music = RequestMusic::Instance()) return music->Audios;
    return nullptr;
}

void AudioView::Start() {
    // Limited before the bands are chosen, so that there is at least one sample for each bar.
    ViewCount = std::clamp(ViewCount, 0, kMaxBands);
    LlineCount = BandsFor(ViewCount);
    _smaples.assign(static_cast<size_t>(LlineCount), 0.0f);
    Height = element()->Size().y;
    BuildBars();
}

void AudioView::BuildBars() {
    // Bars from an earlier build are removed first, so building again does not double the row.
    for (engine::Element* bar : UIS) engine::DestroyImmediate(bar);
    UIS.clear();
    if (ViewCount <= 0) return;
    const float width = element()->Size().x;
    // The gaps are taken off before dividing: a width of 638 with 64 bars and a space of 2 leaves
    // 638 - 126 = 512, so each bar is 8 wide. When the gaps alone exceed the width, the bars get
    // width 0, not a negative one.
    const float w = std::max(0.0f, (width - Space * static_cast<float>(ViewCount - 1)) / static_cast<float>(ViewCount));
    UIS.reserve(static_cast<size_t>(ViewCount));
    for (int32_t i = 0; i < ViewCount; ++i) {
        engine::Element* bar = engine::Element::Create("Item_" + std::to_string(i), element());
        bar->SetAnchors({0, 0}, {0, 0});
        bar->SetPivot({0, 0});
        bar->SetSizeDelta({w, Height});
        bar->SetAnchoredPosition({static_cast<float>(i) * (w + Space), 0});
        bar->AddComponent<engine::gui::RectMask>();

        engine::Element* bottom = engine::Element::Create("Bottom", bar);
        bottom->SetAnchors({0, 0}, {0, 0});
        bottom->SetPivot({0, 0});
        bottom->SetSizeDelta({w, Height});
        bottom->SetAnchoredPosition({0, 0});
        auto* image = bottom->AddComponent<engine::gui::Image>();
        // Bars beyond the end of the array fall back to the single sprite.
        const bool fromArray = UseArray && static_cast<size_t>(i) < BottmSprites.size();
        image->SetSprite(fromArray ? BottmSprites[static_cast<size_t>(i)] : BottmSprite);
        image->SetColor(StartColor);
        image->SetRaycastTarget(false);
        UIS.push_back(bar);
    }
}

void AudioView::FixedUpdate() {
    // The buffer is empty until Start has run, and the first sample is read below without another
    // check.
    if (_smaples.empty()) return;
    engine::AudioSource* source = WatchedSource();
    const bool playing = source && source->isPlaying();
    if (source) source->GetSpectrumData(std::span<float>(_smaples), 0, engine::FFTWindow::BlackmanHarris);
    else std::fill(_smaples.begin(), _smaples.end(), 0.0f);

    double dt = 0;
    if (const engine::App* app = engine::App::Current()) {
        const engine::Time& t = app->GetTime();
        // Inside a fixed step the fixed delta applies. Without an App dt stays 0 and the bars keep
        // their heights.
        dt = t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
    }
    const float step = static_cast<float>(dt) * ChangeSpeed;
    const float baseScale = static_cast<float>(BaseScale);

    // The lowest band, smoothed over time, lifts the whole row: the same value is added to each
    // bar's target below.
    BaseFloat = UseBaseFloat ? Lerp(BaseFloat, _smaples[0] * baseScale, step) : 0.0f;

    const size_t count = std::min(UIS.size(), _smaples.size());
    for (size_t i = 0; i < count; ++i) {
        float s = _smaples[i];
        // Nearly silent bands get a little noise while the source plays, so their bars keep
        // moving; when it is paused or stopped they settle.
        if (s < kQuietLevel && playing) s = engine::SharedRandom().Range(0.0f, kQuietNoise);
        const float fi = static_cast<float>(i);
        // Higher bands are amplified by the square of their index. With a base scale of 1, band 0
        // is weighted by 1 and band 10 by 0.1 * 100 + 1 = 11, so a sample of 0.05 there gives
        // 0.55.
        const float r = std::clamp(s * (0.1f * fi * fi + baseScale), 0.0f, baseScale);
        const float target = (r + BaseFloat) * Height;
        engine::Element* bar = UIS[i];
        const engine::Vector2 size = bar->SizeDelta();
        // Covers a share of the remaining gap: a speed of 10 and a step of 0.02 s move the bar a
        // fifth of the way.
        bar->SetSizeDelta({size.x, Lerp(size.y, target, step)});
    }
}
