/*
 * Runs the binding check over fixture scene files and compares its report with the exact problems
 * expected. The two context types at the top describe their fields through static type
 * information, and the checker resolves binding paths against those descriptions. The fixture
 * registers the binding components and the test model before a scene is read, then each test
 * points the global content root at the fixtures folder. One test checks the whole folder, the
 * other a single name that has no file.
 */
#include "engine/base/App.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "game/ui/Bindings.h"
#include "game/ui/ComponentContext.h"
#include "game/ui/SceneCheck.h"

#include <gtest/gtest.h>

using namespace UIBinding;
using engine::meta::Access;
using engine::meta::TypeInfo;

namespace {

struct CheckRowItem : ItemContext {
    // The description is a function-local static, so it is built on the first call and the same
    // object is returned afterwards.
    static const TypeInfo& StaticType() {
        static const auto t = TypeInfo::Make<CheckRowItem, ItemContext>("CheckRowItem")
                                  .Field("_privatePickedProperty", &CheckRowItem::_privatePickedProperty, Access::NonPublic);
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    Property<bool> _privatePickedProperty;
};

struct CheckModel : ComponentContext {
    static const TypeInfo& StaticType() {
        // Fields are listed under their full member names, yet a scene path uses the short form:
        // `_privateLevelProperty` is reported as "Level" below.
        static const auto t = TypeInfo::Make<CheckModel, ComponentContext>("CheckModel")
                                  .Field("_privateOpenProperty", &CheckModel::_privateOpenProperty, Access::NonPublic)
                                  .Field("_privateLevelProperty", &CheckModel::_privateLevelProperty, Access::NonPublic)
                                  .Accessor<CheckModel>("RowCollection", &CheckModel::RowCollection);
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    Property<bool> _privateOpenProperty;
    Property<int32_t> _privateLevelProperty;
    Collection<CheckRowItem> rows;
    Collection<CheckRowItem>& RowCollection() { return rows; }
};

class SceneCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBindingComponents();
        engine::ComponentRegistry::Register<CheckModel>();
        // The content root is global to the process, so its old value is kept here and put back in
        // TearDown for the tests that follow.
        saved = engine::SceneFiles::ContentRoot();
    }
    void TearDown() override { engine::SceneFiles::SetContentRoot(saved); }

    std::string saved;
    engine::App app;
    engine::SceneRoot scenes{app};
};

}  // namespace

TEST_F(SceneCheckTest, MisspelledPathsAreReportedWithFileElementAndPath) {
    engine::SceneFiles::SetContentRoot(TQ_SOURCE_DIR "/tests/game/ui/fixtures");
    int checked = 0;
    auto problems = SceneCheck::CheckFolder(scenes, &checked);
    EXPECT_EQ(checked, 2);
    std::vector<std::string> lines;
    for (auto& p : problems) lines.push_back(p.Describe());
    // The vector comparison fixes the order and the wording of the messages as well as their
    // number, so a changed text in Describe() fails here.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "scenes/CheckPage.json: CheckPage/child/Typo: \"Opne\": no property",
                         "scenes/CheckPage.json: CheckPage/child/Spot: \"Level\": a Property<Int32> cannot be shown by "
                         "PositionBinding",
                         "scenes/CheckPage.json: CheckRow/Bad: \"Pikced\": no property",
                     }));
}

TEST_F(SceneCheckTest, FileThatDoesNotLoadIsAProblem) {
    engine::SceneFiles::SetContentRoot(TQ_SOURCE_DIR "/tests/game/ui/fixtures");
    auto problems = SceneCheck::CheckFile("NoSuchPage", scenes);
    // An assertion that stops the test, because the next lines index element 0.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].file, "scenes/NoSuchPage.json");
    EXPECT_FALSE(problems[0].problem.empty());
}
