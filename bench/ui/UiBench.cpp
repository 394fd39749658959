// Costs of the UI framework: change notifications reaching bound texts, and model-view lookups
// with and without their cache.
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/gui/Text.h"
#include "engine/scene/SceneRoot.h"
#include "game/ui/ComponentContext.h"
#include "game/ui/ElementBindings.h"
#include "game/ui/MainThreadDispatcher.h"

#include <benchmark/benchmark.h>

#include <thread>

using namespace UIBinding;
using engine::meta::Access;
using engine::meta::TypeInfo;

namespace {

// The row's data. A binding path drops the affixes of the field name, so Path "Text" in the row
// template means the field registered here as _privateTextProperty. Renaming either one alone
// would break the match.
struct Line : ItemContext {
    static const TypeInfo& StaticType() {
        static const auto t = TypeInfo::Make<Line, ItemContext>("Line")
                                  .Field("_privateTextProperty", &Line::_privateTextProperty, Access::NonPublic);
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    Property<std::string> _privateTextProperty;
};

struct Inner : Context {
    static const TypeInfo& StaticType() {
        static const auto t = TypeInfo::Make<Inner, Context>("Inner")
                                  .Field("_privateScoreProperty", &Inner::_privateScoreProperty, Access::NonPublic);
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    Property<int32_t> _privateScoreProperty;
};

struct Board : ComponentContext {
    static const TypeInfo& StaticType() {
        // The type record is a function-local static, built on the first call and shared by later
        // ones. Accessors let a path step through a method: "Nested.Score" goes through Nested()
        // to inner and ends at its _privateScoreProperty, while "Title" ends at a field of the
        // board itself.
        static const auto t = TypeInfo::Make<Board, ComponentContext>("Board")
                                  .Field("_privateAProperty", &Board::_privateAProperty, Access::NonPublic)
                                  .Field("_privateBProperty", &Board::_privateBProperty, Access::NonPublic)
                                  .Field("_privateCProperty", &Board::_privateCProperty, Access::NonPublic)
                                  .Field("_privateTitleProperty", &Board::_privateTitleProperty, Access::NonPublic)
                                  .Accessor<Board>("Nested", &Board::Nested)
                                  .Accessor<Board>("Lines", &Board::Lines);
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    Property<int32_t> _privateAProperty, _privateBProperty, _privateCProperty;
    Property<std::string> _privateTitleProperty;
    Inner inner;
    // Hands out a pointer to a member held by value, so it stays valid exactly as long as the
    // board does.
    Inner* Nested() { return &inner; }
    Collection<Line> lines;
    Collection<Line>& Lines() { return lines; }
};

// A page with a list of `count` rows, each a text bound to its row's property.
struct Stage {
    // Builds the page detached and adds it to the scene only when the context, the template and
    // the rows are in place. The raw board pointer stays usable after the move because moving the
    // unique_ptr leaves the element and its component where they are.
    explicit Stage(int count) {
        engine::Logger::SetConsole(false);
        MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
        auto tree = engine::Element::CreateDetached("Board");
        board = tree->AddComponent<Board>();
        tree->AddComponent<RootModelView>()->DefaultContext = board;
        templ = engine::Element::CreateDetached("LineView");
        templ->AddComponent<engine::gui::Text>();
        templ->AddComponent<ViewTextBinding>()->Path = "Text";
        auto* list = engine::Element::Create("List", tree.get());
        auto* binding = list->AddComponent<ViewItemCollectionBinding>();
        binding->Path = "Lines";
        binding->Template = templ.get();
        for (int i = 0; i < count; ++i) board->lines.Add(std::make_shared<Line>());
        scenes.ActiveScene().AddRoot(std::move(tree));
        // These two frames run before any timing, so the work they do for the new rows stays out
        // of the results.
        app.Step(1.0 / 60);
        app.Step(1.0 / 60);
    }
    // The list binding got templ as a plain pointer, and templ, declared after scenes, would be
    // destroyed before it. Unloading the scene here ends the page while templ, the dispatcher and
    // the app still exist.
    ~Stage() {
        scenes.UnloadActiveScene();
        MainThreadDispatchHelper::Shutdown();
        engine::Logger::SetConsole(true);
    }
    engine::App app;
    engine::SceneRoot scenes{app};
    std::unique_ptr<engine::Element> templ;
    Board* board = nullptr;
};

void BM_NotifyBoundTextsOnMainThread(benchmark::State& state) {
    Stage stage(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        // The text differs in every round (第1关, then 第2关), so each SetValue brings a real change.
        const std::string text = "第" + std::to_string(++round) + "关";
        for (auto& line : stage.board->lines.Items()) line->_privateTextProperty.SetValue(text, false);
        stage.app.Step(1.0 / 60);
    }
    // Counts one item per row and round: 10 iterations over 10000 rows give 100000 items. The
    // reported rate therefore includes each row's share of the frame step.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NotifyBoundTextsOnMainThread)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same changes made on a worker: each update is queued and applied by the next frame's pump.
void BM_NotifyBoundTextsFromWorker(benchmark::State& state) {
    Stage stage(static_cast<int>(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        const std::string text = "第" + std::to_string(++round) + "关";
        // Starting and joining the thread falls inside the timed loop, so its cost is part of the
        // result. The lambda captures text by reference, which is sound because the worker is
        // joined within the same iteration.
        std::thread worker([&] {
            for (auto& line : stage.board->lines.Items()) line->_privateTextProperty.SetValue(text, false);
        });
        // Joining before the step means all the updates of this round have been made when the
        // frame runs, and the rows are not touched by two threads at once.
        worker.join();
        stage.app.Step(1.0 / 60);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NotifyBoundTextsFromWorker)->Arg(10000)->Unit(benchmark::kMillisecond);

// Only the first lookup has to resolve the path; the later ones can answer from the cache.
// Argument 0 looks up a property of the board itself, argument 1 one that lies a level deeper.
void BM_ModelViewLookupCached(benchmark::State& state) {
    Stage stage(0);
    auto* view = stage.scenes.ActiveScene().Roots().front()->GetComponent<RootModelView>();
    const std::string path = state.range(0) ? "Nested.Score" : "Title";
    for (auto _ : state) benchmark::DoNotOptimize(view->FindProperty(path, ""));
}
BENCHMARK(BM_ModelViewLookupCached)->Arg(0)->Arg(1);

void BM_ModelViewLookupUncached(benchmark::State& state) {
    Stage stage(0);
    auto* view = stage.scenes.ActiveScene().Roots().front()->GetComponent<RootModelView>();
    const std::string path = state.range(0) ? "Nested.Score" : "Title";
    for (auto _ : state) {
        // Clearing has to happen in each iteration, or only the first lookup would miss the cache.
        // Its own cost is therefore included in the time.
        view->ClearCache();
        benchmark::DoNotOptimize(view->FindProperty(path, ""));
    }
}
BENCHMARK(BM_ModelViewLookupUncached)->Arg(0)->Arg(1);

void BM_ModelViewCollectionLookupUncached(benchmark::State& state) {
    Stage stage(0);
    auto* view = stage.scenes.ActiveScene().Roots().front()->GetComponent<RootModelView>();
    for (auto _ : state) {
        view->ClearCache();
        benchmark::DoNotOptimize(view->FindCollection("Lines"));
    }
}
BENCHMARK(BM_ModelViewCollectionLookupUncached);

}  // namespace

BENCHMARK_MAIN();
