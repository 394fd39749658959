// Main-thread cost of the widgets that pages redraw every frame: a bitmap-font coin counter of
// 8 glyphs set to a new number, and a 50-row pooled list rebuilt from its data. Each is measured
// alone (the widget's own work) and as a whole frame (update, layout, drawing offscreen at
// 750 × 1334). Time per iteration = time per frame.
#include "engine/base/App.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Image.h"
#include "engine/gui/Text.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "game/widgets/ImageText.h"
#include "game/widgets/PoolTextLayoutRegistration.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/TextSet.h"
#include "game/widgets/VesselPool.h"
#include "game/widgets/VesselRefresh.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace engine;

namespace {

// One list row. Nothing here assigns the two pointers directly: the names registered below equal
// the keys of the VesselRefresh components on the row's children, and the pointers are filled by
// that match. Rebuild dereferences both without a check, so a name and its key must change
// together.
class MissionRow : public VesselBase {
public:
    static const meta::TypeInfo& StaticType() {
        static const auto type = meta::TypeInfo::Make<MissionRow, VesselBase>("MissionRow")
            .Field("Title", &MissionRow::Title)
            .Field("Progress", &MissionRow::Progress);
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
    TextSet* Title = nullptr;
    ProgressUI* Progress = nullptr;
};

// The world the benchmarks share. If the renderer or the font template cannot be had, the
// constructor returns early with ok still false, and each benchmark must check ok before it
// touches counter, list or pool.
struct Stage {
    App app;
    std::unique_ptr<gfx::Graphics> graphics;  // renderer, font, glyph atlas and the content's sprites
    std::unique_ptr<SceneRoot> scenes;
    std::unique_ptr<gui::GuiSystem> gui;
    ImageText* counter = nullptr;
    Element* list = nullptr;
    std::unique_ptr<VesselPool<MissionRow>> pool;
    bool ok = false;

    Stage() {
        std::string error;
        gfx::GraphicsOptions options;
        options.spriteFolder = TQ_CONTENT_DIR "/sprites";
        graphics = gfx::Graphics::Create(options, &error);
        if (!graphics) {
            std::fprintf(stderr, "bench_widgets: %s\n", error.c_str());
            return;
        }
        RegisterPoolTextLayoutWidgets();
        scenes = std::make_unique<SceneRoot>(app);
        gui = std::make_unique<gui::GuiSystem>(app, graphics->renderer.get());
        Element* font = scenes->Template("FontGold", &error);
        if (!font) {
            std::fprintf(stderr, "bench_widgets: %s\n", error.c_str());
            return;
        }
        Element* page = Element::Create("Page");
        page->AddComponent<gui::Image>()->SetColor({0.22f, 0.11f, 0.48f, 1});
        Element* coins = Element::Create("Coins", page);
        coins->SetAnchoredPosition({0, 560});
        counter = coins->AddComponent<ImageText>();
        counter->mFront = font;
        counter->FontSize = 56;
        counter->TextAnchor = ImageText::Anchor::Center;
        counter->SetText("12345678");

        list = Element::Create("List", page);
        list->SetSizeDelta({700, 1000});
        // The pattern row handed to the pool below; its children carry the widgets that MissionRow
        // points to.
        Element* row = Element::Create("Row", list);
        row->SetSizeDelta({680, 18});
        row->AddComponent<gui::Image>()->SetColor({1, 1, 1, 0.9f});
        Element* title = Element::Create("Title", row);
        title->SetSizeDelta({400, 18});
        title->AddComponent<gui::Text>()->SetFontSize(14);
        // Rebuild supplies three arguments, goal, done and goal, so a row with goal 10 and 3 done
        // reads 通过10关 3/10.
        title->AddComponent<TextSet>()->TextContent = "通过{0}关 {1}/{2}";
        title->AddComponent<VesselRefresh>()->key = "Title";
        Element* bar = Element::Create("Progress", row);
        bar->SetSizeDelta({200, 10});
        bar->SetAnchoredPosition({220, 0});
        bar->AddComponent<gui::Image>()->SetColor({0, 0, 0, 0.3f});
        bar->AddComponent<ProgressUI>();
        bar->AddComponent<VesselRefresh>()->key = "Progress";
        pool = std::make_unique<VesselPool<MissionRow>>(row, true);
        // Fills the list and draws one frame before timing, so the first creation of the 50 rows
        // is not measured and later rebuilds can reuse pooled ones.
        Rebuild(0);
        app.Step(1.0 / 60);
        ok = true;
    }
    // Takes things down from user to provider: the pool works on elements of the scene, and the
    // GUI draws with the renderer owned by graphics. The active sprite, glyph and font pointers
    // are cleared last, because graphics itself is destroyed only after this body and they must
    // not outlive it.
    ~Stage() {
        pool.reset();
        gui.reset();
        scenes.reset();
        gfx::SpriteLibrary::SetActive(nullptr);
        gfx::GlyphAtlas::SetActive(nullptr);
        gfx::FontLibrary::SetActive(nullptr);
    }

    // Gives all rows back to the pool and takes 50 again, so a call costs a full refill even when
    // little has changed. The frame number shifts the progress: for frame 12, row 0 has goal 10
    // and done 12 % 11 = 1, which shows 1/10 and a bar at 0.1. The goal is at least 10, so the
    // division is never by zero.
    void Rebuild(int frame) {
        pool->Clear();
        for (int i = 0; i < 50; ++i) {
            MissionRow* r = pool->GetAItem();
            const int goal = 10 + i;
            const int done = (frame + i) % (goal + 1);
            r->Title->SetText(std::vector<TextSet::Arg>{int64_t{goal}, int64_t{done}, int64_t{goal}});
            r->Progress->SetValue(static_cast<float>(done) / static_cast<float>(goal));
            r->InitVessel(list);
            // Rows run from y = 480 for row 0 down to -500 for row 49. With a step of 20 and a
            // height of 18, 2 units stay free between neighbours.
            r->element->SetLocalPosition({0, 480.0f - 20.0f * static_cast<float>(i), 0});
            // The pool may hand rows out in another order than last time; moving each to the end
            // makes the sibling order follow i.
            r->element->SetAsLastSibling();
            r->Active();
        }
    }
};

void BM_CounterRedraw(benchmark::State& state) {
    Stage s;
    if (!s.ok) { state.SkipWithError("no renderer, font or content"); return; }
    int n = 0;
    // The value grows by 7919 per iteration (10000000, 10007919, 10015838), so the counter gets a
    // text unlike the previous one and several digits change.
    for (auto _ : state) s.counter->SetText(std::to_string(10000000 + (n++ * 7919) % 89999999));
}
BENCHMARK(BM_CounterRedraw)->Unit(benchmark::kMicrosecond);

// No frame is stepped here, so layout or drawing left to the frame is not in this time;
// BM_FrameCounterAndList includes it.
void BM_ListRebuild50(benchmark::State& state) {
    Stage s;
    if (!s.ok) { state.SkipWithError("no renderer, font or content"); return; }
    int n = 0;
    for (auto _ : state) s.Rebuild(n++);
}
BENCHMARK(BM_ListRebuild50)->Unit(benchmark::kMicrosecond);

// Both every frame, with the frame's update, layout and drawing.
void BM_FrameCounterAndList(benchmark::State& state) {
    Stage s;
    if (!s.ok) { state.SkipWithError("no renderer, font or content"); return; }
    int n = 0;
    for (auto _ : state) {
        s.counter->SetText(std::to_string(10000000 + (n * 7919) % 89999999));
        // The counter above and the list use the same n, which advances only here, once per frame.
        s.Rebuild(n++);
        s.app.Step(1.0 / 60);
    }
}
BENCHMARK(BM_FrameCounterAndList)->Unit(benchmark::kMillisecond);

// The same frame with nothing rebuilt: what the widgets add on top of it.
void BM_FrameStatic(benchmark::State& state) {
    Stage s;
    if (!s.ok) { state.SkipWithError("no renderer, font or content"); return; }
    for (auto _ : state) s.app.Step(1.0 / 60);
}
BENCHMARK(BM_FrameStatic)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
