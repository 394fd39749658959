// One UI frame of a busy page: 300 elements (panels, masks, texts, icons, bars) updated, laid out
// and drawn offscreen at 750 × 1334. Time per iteration = time per frame.
#include "engine/base/App.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Image.h"
#include "engine/gui/Layout.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "engine/scene/SceneRoot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace engine;
using namespace engine::gui;

namespace {

// The 60 × 60 panel has a border of 20, which leaves a 20 × 20 middle for the sliced cards to
// stretch. The three names must match the Find calls in Build.
constexpr const char* kSprites = R"({ "sprites": [
  { "name": "panel", "size": [60, 60], "border": 20, "layers": [ { "shape": "roundRect", "radius": 20, "fill": "#F0E0C0" } ] },
  { "name": "dot", "size": [32, 32], "layers": [ { "shape": "circle", "fill": "#FF614E" } ] },
  { "name": "bar", "size": [100, 20], "layers": [ { "shape": "rect", "fill": "#30C050" } ] } ] })";

// The GUI holds the renderer's raw pointer, so `graphics` has to outlive `gui`. `ok` stays false
// when setup stops early, and each benchmark checks it before it uses the other members.
struct Stage {
    App app;
    std::unique_ptr<gfx::Graphics> graphics;
    gfx::SpriteLibrary* sprites = nullptr;
    std::unique_ptr<SceneRoot> scenes;
    std::unique_ptr<GuiSystem> gui;
    std::vector<Text*> counters;
    int elements = 0;
    bool ok = false;

    // The single step at the end pays for the first layout and the first meshes here, outside the
    // timed loops.
    Stage() {
        std::string error;
        graphics = gfx::Graphics::Create({}, &error);  // offscreen 750×1334; the stage's own sprites below
        // The pointer is tested first, so no sprites are loaded through a missing renderer; either
        // failure is printed from the same `error`.
        if (!graphics || !graphics->sprites->LoadText(kSprites, "bench", &error)) {
            std::fprintf(stderr, "bench_gui: %s\n", error.c_str());
            return;
        }
        sprites = graphics->sprites.get();
        scenes = std::make_unique<SceneRoot>(app);
        gui = std::make_unique<GuiSystem>(app, graphics->renderer.get());
        Build();
        app.Step(1.0 / 60);
        ok = true;
    }
    ~Stage() {
        // Taken down in the reverse order of creation, while `app` and `graphics` still exist:
        // members are destroyed only after this body has run.
        gui.reset();
        scenes.reset();
    }

    // Build creates its elements through this method alone; one created directly would be missing
    // from the reported "elements" counter.
    Element* Make(const char* name, Element* parent) {
        ++elements;
        return Element::Create(name, parent);
    }

    void Build() {
        Element* page = Make("Page", nullptr);
        page->AddComponent<Image>()->SetColor({0.12f, 0.09f, 0.22f, 1});
        Element* list = Make("List", page);
        list->SetAnchors({0, 0}, {1, 1});
        list->SetSizeDelta({-40, -40});
        auto* grid = list->AddComponent<GridLayoutGroup>();
        grid->cellSize = {340, 120};
        grid->spacing = {10, 10};
        // Two columns of 340 with a gap of 10 take 690 units. The 29 cards fill 15 rows, 15 × 120
        // + 14 × 10 = 1940 units high, which is more than the 1334 of the screen.
        grid->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
        grid->constraintCount = 2;
        // 2 + 29 cards × 10 + 8 = 300 elements
        for (int i = 0; i < 29; ++i) {
            Element* card = Make("Card", list);
            auto* bg = card->AddComponent<Image>();
            bg->SetSprite(sprites->Find("panel"));
            // Slicing keeps the rounded corners in shape while the 60 × 60 panel is stretched over
            // a 340 × 120 cell.
            bg->SetType(Image::ImageType::Sliced);
            card->AddComponent<RectMask>();
            card->AddComponent<Button>();
            Element* row = Make("Row", card);
            row->SetAnchors({0, 0}, {1, 1});
            // With stretched anchors the size is relative to the parent: the row becomes 340 - 20
            // = 320 wide and 120 - 20 = 100 high.
            row->SetSizeDelta({-20, -20});
            auto* h = row->AddComponent<HorizontalLayoutGroup>();
            h->spacing = 8;
            h->childForceExpandHeight = false;
            Element* icon = Make("Icon", row);
            icon->AddComponent<Image>()->SetSprite(sprites->Find("dot"));
            Element* title = Make("Title", row);
            auto* t = title->AddComponent<Text>();
            t->SetFontSize(28);
            // The colour tag gives each title two differently coloured runs, so the text's markup
            // handling is part of the load.
            t->SetText("第" + std::to_string(i + 1) + "关 <color=#FF614E>猜歌</color>");
            Element* count = Make("Count", row);
            auto* c = count->AddComponent<Text>();
            c->SetFontSize(24);
            c->SetText("0");
            // Kept so that BM_FrameOneTextChanges can reach the 29 texts without searching the
            // tree; the pointers are not owned here.
            counters.push_back(c);
            Element* barBg = Make("BarBg", card);
            barBg->SetAnchors({0, 0}, {1, 0});
            // The anchors stretch only sideways, so the width is 340 - 40 = 300 while the height
            // is a plain 16.
            barBg->SetSizeDelta({-40, 16});
            barBg->SetAnchoredPosition({0, 16});
            barBg->AddComponent<Image>()->SetColor({0, 0, 0, 0.3f});
            Element* bar = Make("Bar", barBg);
            bar->SetAnchors({0, 0}, {1, 1});
            bar->SetSizeDelta({0, 0});
            auto* fill = bar->AddComponent<Image>();
            fill->SetSprite(sprites->Find("bar"));
            fill->SetType(Image::ImageType::Filled);
            fill->SetFillMethod(Image::FillMethod::Horizontal);
            // The fill runs from 0 to 0.9 and repeats every ten cards: i = 13 gives 0.3, and i =
            // 0, 10 and 20 give an empty bar.
            fill->SetFillAmount(static_cast<float>(i % 10) / 10.0f);
            Element* badge = Make("Badge", card);
            badge->SetAnchors({1, 1}, {1, 1});
            badge->SetSizeDelta({40, 40});
            badge->AddComponent<Image>()->SetSprite(sprites->Find("dot"));
            Element* badgeText = Make("BadgeText", badge);
            badgeText->SetAnchors({0, 0}, {1, 1});
            badgeText->SetSizeDelta({0, 0});
            auto* bt = badgeText->AddComponent<Text>();
            bt->SetText("新");
            bt->SetFontSize(22);
            bt->SetAlignment(TextAnchor::MiddleCenter);
            Element* wide = Make("Wide", card);  // wider than the card: cut by its mask
            // Against a card 340 wide, 260 of the 600 units lie outside it, which gives the mask
            // something to cut on every card.
            wide->SetSizeDelta({600, 10});
            wide->SetAnchoredPosition({0, -50});
            wide->AddComponent<Image>()->SetColor({1, 1, 1, 0.2f});
        }
        for (int i = 0; i < 8; ++i) {
            Element* e = Make("Extra", page);
            e->SetSizeDelta({20, 20});
            // The eight squares stand at x = -300, -220 and so on to 260; being 20 wide, they
            // leave gaps of 60 and never overlap.
            e->SetAnchoredPosition({-300.0f + 80.0f * static_cast<float>(i), 600});
            e->AddComponent<Image>();
        }
    }
};

// Nothing changes: the layout pass is skipped, meshes are reused; update and drawing remain.
void BM_FrameStatic(benchmark::State& state) {
    Stage s;
    if (!s.ok) { state.SkipWithError("no renderer or font"); return; }
    for (auto _ : state) s.app.Step(1.0 / 60);
    state.counters["elements"] = s.elements;
    state.counters["graphics"] = s.gui->Drawer().Stats().graphics;
}
BENCHMARK(BM_FrameStatic)->Unit(benchmark::kMillisecond);

// One counter text changes every frame: layout pass, that text's mesh rebuilt, everything drawn.
void BM_FrameOneTextChanges(benchmark::State& state) {
    Stage s;
    if (!s.ok) { state.SkipWithError("no renderer or font"); return; }
    int n = 0;
    for (auto _ : state) {
        // The index wraps over the 29 counters while the number keeps growing: n = 31 writes "31"
        // into counter 2, which held "2". A counter's new text therefore differs from its previous
        // one on later rounds too.
        s.counters[static_cast<size_t>(n) % s.counters.size()]->SetText(std::to_string(n));
        ++n;
        s.app.Step(1.0 / 60);
    }
    state.counters["layoutPasses"] = static_cast<double>(s.gui->Layouts().PassCount());
}
BENCHMARK(BM_FrameOneTextChanges)->Unit(benchmark::kMillisecond);

// The layout pass alone over the whole page.
void BM_LayoutPass(benchmark::State& state) {
    Stage s;
    if (!s.ok) { state.SkipWithError("no renderer or font"); return; }
    // The roots are fetched once, before timing. Calling Run directly, and not through Step, keeps
    // updating and drawing out of the figure.
    auto roots = s.gui->Roots();
    for (auto _ : state) s.gui->Layouts().Run(roots);
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
