/*
 * Loads element trees from JSON and checks the objects, the life-cycle calls and the exact error
 * texts that come out. Loads through a SceneRoot put a live tree into the active scene, while
 * SceneFiles hands back a result holding a root that is not live or an error. The first fixture
 * reads prepared files and clears the shared call log before each test. The second writes its own
 * files to a temporary folder, so it can change them between reading ahead and loading. The
 * content root is shared by the whole process, so both fixtures set it before a test and put it
 * back afterwards.
 */
#include "TestComponents.h"

#include "engine/base/Log.h"
#include "engine/scene/SceneFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace engine;
using scene_test::Calls;
using scene_test::Counted;
using scene_test::Holder;
using scene_test::Probe;

namespace {

class SceneFileTest : public ::testing::Test {
protected:
    // Files name component types by text, so the types are registered before anything is loaded.
    // The call log outlives each test and has to be emptied here, or entries of an earlier test
    // would show up in the comparisons.
    void SetUp() override {
        scene_test::RegisterTestComponents();
        SceneFiles::SetContentRoot(TQ_SCENE_FIXTURES);
        Calls().clear();
    }
    void TearDown() override { SceneFiles::SetContentRoot(TQ_CONTENT_DIR); }

    // Declared before the SceneRoot because members are destroyed in reverse order: the root goes
    // first, while the App it was built with still exists.
    App app;
    SceneRoot scenes{app};
};

TEST_F(SceneFileTest, LoadsElementsComponentsReferencesAndTemplates) {
    ASSERT_EQ(scenes.LoadSceneImmediate("Page"), "");
    Element* page = scenes.ActiveScene().Find("Page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(scenes.ActiveScene().Name(), "Page");

    auto holders = page->GetComponents<Holder>();
    // Stops the test on a wrong count, since both holders are indexed below. The checks also rely
    // on their order: the first carries the plain values, the second the "." and "path:Type"
    // references.
    ASSERT_EQ(holders.size(), 2u);
    Holder* h = holders[0];
    EXPECT_EQ(h->count, 7);
    // Exact comparison works here because 0.25 has an exact binary form; a value such as 0.1 would
    // need care about float against double.
    EXPECT_EQ(h->speed, 0.25f);
    EXPECT_EQ(h->label, "还差2首");
    EXPECT_EQ(h->tint.ToHex(), "#FF614EFF");
    EXPECT_EQ(h->offset, Vector2(1.5f, -2));
    EXPECT_EQ(h->numbers, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(h->scale_, 2) << "set through a read/write accessor";

    Element* btn1 = page->Find("child/AnswerBtn_1");
    Element* btn2 = page->Find("child/AnswerBtn_2");
    ASSERT_NE(btn1, nullptr);
    ASSERT_NE(btn2, nullptr);
    EXPECT_EQ(h->target, btn1);
    EXPECT_EQ(h->probe, btn1->GetComponent<Probe>()) << "component reference chosen by the member's type";
    EXPECT_EQ(holders[1]->target, page) << "\".\" is the file's top element";
    EXPECT_EQ(holders[1]->probe, btn2->GetComponent<Probe>()) << "\"path:Type\"";
    EXPECT_FALSE(holders[1]->Enabled());

    // Template uses: their own rect with the overrides beside "template".
    EXPECT_EQ(btn1->SizeDelta(), Vector2(400, 120));
    EXPECT_EQ(btn1->AnchoredPosition(), Vector2(0, 100));
    EXPECT_FALSE(btn2->ActiveSelf());
    EXPECT_EQ(btn1->GetComponent<Probe>()->tag, "button");
    // A reference inside a template points into that copy of the template.
    EXPECT_EQ(btn1->Find("label")->GetComponent<Holder>()->target, btn1);
    // The second button is what proves the point: if references were bound once for all copies,
    // the first check could pass while this label still pointed at the first button.
    EXPECT_EQ(btn2->Find("label")->GetComponent<Holder>()->target, btn2);

    // A template member: the template itself, detached and kept by the SceneRoot.
    ASSERT_NE(h->row, nullptr);
    EXPECT_EQ(h->row->Name(), "Row");
    EXPECT_FALSE(h->row->IsLive());
    EXPECT_FALSE(h->row->GetComponent<Probe>()->IsAwake());
    EXPECT_EQ(scenes.Template("Row"), h->row) << "loaded once";
    // Placing the copy under the live page is what wakes its Probe. Being inactive holds back
    // OnEnable but not Awake, as with AnswerBtn_2 above.
    Element* rowCopy = Instantiate(h->row, page);
    EXPECT_TRUE(rowCopy->GetComponent<Probe>()->IsAwake());
    EXPECT_FALSE(rowCopy->ActiveSelf()) << "inactive like the template";

    // Life cycle: all Awakes, then OnEnable for the active ones; the inactive button and mask wait.
    std::vector<std::string> expected{"button:Awake", "button:Awake", "mask:Awake", "button:OnEnable", "row:Awake"};
    // The three buttons and mask entries before "button:OnEnable" come from the load; only one
    // OnEnable follows because AnswerBtn_2 is inactive. "row:Awake" is last because Instantiate
    // ran after the load, and the template itself logged nothing. No frame is stepped, and no
    // Start is expected.
    EXPECT_EQ(Calls(), expected);
}

// The capture lasts for this one call. Callers learn about a failure from the returned SceneLoad,
// not from the log.
SceneLoad LoadQuietly(const std::string& name) {
    LogCapture quiet;
    return SceneFiles::Load(name);
}

struct BadCase {
    const char* scene;
    const char* message;
};

// Each message is compared whole, so changing a wording in the loader means changing it here. The
// usual shape is file, element path, fault: "scenes/BadField.json", then "BadField/child/deep",
// then the unknown member. A fault inside a template nests the inner file's complete message after
// the outer one, as in BadTemplate, and a bracketed number stands in for a missing name, as in
// NoName.
TEST_F(SceneFileTest, EveryBadInputFailsWithOneMessage) {
    const BadCase cases[] = {
        {"BadType", "scenes/BadType.json: BadType/child: unknown component type \"Nope\""},
        {"BadField", "scenes/BadField.json: BadField/child/deep: Holder has no member \"colr\""},
        {"BadValue", "scenes/BadValue.json: BadValue: Holder.count: expected a number, got string"},
        {"BadRef", "scenes/BadRef.json: BadRef/child: Holder.target: no element at \"child/Missing\""},
        {"BadRefType", "scenes/BadRefType.json: BadRefType: Holder.probe: element \"child\" has no component of type Probe"},
        {"Missing", "scenes/Missing.json: file not found"},
        {"BadTemplate",
         "scenes/BadTemplate.json: BadTemplate/list/row: template \"BadTemplateRow\": scenes/BadTemplateRow.json: BadTemplateRow: "
         "unknown component type \"Nope\""},
        {"Cycle", "scenes/Cycle.json: Cycle/inner/Cycle: template \"Cycle\" contains itself"},
        {"BadKey", "scenes/BadKey.json: BadKey/child: unknown key \"colour\""},
        {"BadRect", "scenes/BadRect.json: BadRect/child: rect \"anchorMin\": expected an array of 2 numbers, got [0]"},
        {"BadReadOnly", "scenes/BadReadOnly.json: BadReadOnly: Holder.readOnly: a member of type Int32 cannot be set from a scene file"},
        {"GhostTemplate", "scenes/GhostTemplate.json: GhostTemplate/Ghost: template \"Ghost\": scenes/Ghost.json: file not found"},
        {"BadTemplateName", "scenes/BadTemplateName.json: BadTemplateName: Holder.row: bad template name \"../secret\""},
        {"BadTemplateKey", "scenes/BadTemplateKey.json: BadTemplateKey/Row: key \"components\" is not allowed beside \"template\""},
        {"NoName", "scenes/NoName.json: NoName/[1]: an element needs a \"name\""},
        {"../fixtures/scenes/Page", "scenes/../fixtures/scenes/Page.json: bad scene name"},
    };
    // A good scene is put in place first so that each failed load has something to leave alone.
    // Its pointer is kept because a name alone could not tell the original element from a
    // replacement.
    ASSERT_EQ(scenes.LoadSceneImmediate("Managers"), "");
    Element* before = scenes.ActiveScene().Find("Managers");
    ASSERT_NE(before, nullptr);
    for (const BadCase& c : cases) {
        // Only the Awake count is reset. The alive count is left as it is, since it must return to
        // 0 through destructors, and setting it here would hide components left over from the case
        // before.
        Counted::awakes = 0;
        Calls().clear();
        LogCapture capture;
        const std::string err = scenes.LoadSceneImmediate(c.scene);
        EXPECT_EQ(err, c.message) << c.scene;
        int errors = 0;
        for (auto& line : capture.Lines())
            if (line.level == LogLevel::Error) ++errors;
        // Counts every Error line, whatever its text, so a second report from an outer layer fails
        // the case even if it is worded differently.
        EXPECT_EQ(errors, 1) << c.scene << ": one message in the log";
        EXPECT_TRUE(capture.Contains(LogLevel::Error, c.message)) << c.scene;
        // Nothing half-loaded: no component of the failed file lives or had a call; the scene is unchanged.
        EXPECT_EQ(Counted::alive, 0) << c.scene;
        EXPECT_EQ(Counted::awakes, 0) << c.scene;
        EXPECT_TRUE(Calls().empty()) << c.scene;
        EXPECT_EQ(scenes.ActiveScene().Find("Managers"), before) << c.scene;
        // Catches a new root added beside Managers, which the pointer check would not notice.
        EXPECT_EQ(scenes.ActiveScene().RootCount(), 1u) << c.scene;
    }
}

TEST_F(SceneFileTest, MalformedJsonNamesThePlace) {
    LogCapture capture;
    SceneLoad r = SceneFiles::Load("Malformed");
    EXPECT_FALSE(r);
    // With a start position of 0, rfind can match only at the very beginning, so this is a "starts
    // with" test: 0 when the prefix is there, npos otherwise.
    EXPECT_EQ(r.error.rfind("scenes/Malformed.json: malformed JSON: ", 0), 0u) << r.error;
    // The parser's own wording is left open; just the line number has to be in it.
    EXPECT_NE(r.error.find("line 2"), std::string::npos) << r.error;
    EXPECT_EQ(capture.Count("scenes/Malformed.json"), 1);
}

TEST_F(SceneFileTest, ParseFromMemoryAndTemplateMembersNeedAScenesRoot) {
    nlohmann::json data = nlohmann::json::parse(R"({"name": "Mem", "components": [{"type": "Holder", "count": 3}]})");
    // The second argument is the label that opens error messages in place of a file path, as the
    // failing case below shows.
    SceneLoad r = SceneFiles::Parse(data, "inline");
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.root->GetComponent<Holder>()->count, 3);
    EXPECT_FALSE(r.root->IsLive());
    EXPECT_EQ(r.root->AnchorMax(), Vector2(1, 1)) << "a file's top element stretches";

    // 1.5 is a number, so it passes the kind check that stops a string in BadValue, but an int
    // member takes no fraction and the value is refused rather than cut to 1.
    nlohmann::json bad = nlohmann::json::parse(R"({"name": "Mem", "components": [{"type": "Holder", "count": 1.5}]})");
    SceneLoad b = SceneFiles::Parse(bad, "inline");
    EXPECT_FALSE(b);
    EXPECT_EQ(b.error, "inline: Mem: Holder.count: expected a whole number, got 1.5");
}

TEST_F(SceneFileTest, ListsTheSceneFiles) {
    auto names = SceneFiles::List();
    EXPECT_NE(std::find(names.begin(), names.end(), "Page"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "AnswerButton"), names.end());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Every good fixture loads; every other one fails with its file named first.
    for (const std::string& n : names) {
        SceneLoad r = LoadQuietly(n);
        if (r) continue;
        // Only the start of the message is checked here, because the exact texts are pinned by
        // EveryBadInputFailsWithOneMessage.
        EXPECT_EQ(r.error.rfind("scenes/", 0), 0u) << r.error;
    }
    // A folder that does not exist gives an empty list instead of an exception. TearDown puts the
    // root back.
    SceneFiles::SetContentRoot("/nonexistent");
    EXPECT_TRUE(SceneFiles::List().empty());
}

TEST_F(SceneFileTest, TemplateCacheFailureIsReported) {
    std::string err;
    LogCapture capture;
    EXPECT_EQ(scenes.Template("Ghost", &err), nullptr);
    EXPECT_EQ(err, "scenes/Ghost.json: file not found");
    EXPECT_EQ(capture.Count("scenes/Ghost.json: file not found"), 1);
}

}  // namespace

// ---------------------------------------------------------------- files parsed ahead

namespace {

class ScenePrefetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Scene names are looked up as scenes/<name>.json below the content root, so the subfolder
        // must exist before Write can create a file.
        std::filesystem::create_directories(dir_.Path() + "/scenes");
        SceneFiles::SetContentRoot(dir_.Path());
    }
    void TearDown() override { SceneFiles::SetContentRoot(TQ_CONTENT_DIR); }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next call reads it. Opening truncates, so writing a name again replaces its
    // whole text.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_.Path() + "/scenes/" + name + ".json") << text;
    }
    tq_test_support::TempDir dir_{"tq-prefetch"};
};

// The first load of each file, its template included, builds what was read ahead; the next load
// reads the file again.
TEST_F(ScenePrefetchTest, TheFirstLoadUsesTheFilesReadAheadAndTheNextReadsThemAgain) {
    Write("Page", R"({"name": "Page", "children": [{"template": "Row"}]})");
    Write("Row", R"({"name": "Row"})");
    SceneFiles::Prefetch("Page");
    // Both files are replaced right after Prefetch returns, so by then it must have read them, Row
    // included. From here on, the names in a loaded tree tell which text was used.
    Write("Page", R"({"name": "Changed", "children": [{"template": "Row"}]})");
    Write("Row", R"({"name": "RowChanged"})");

    SceneLoad first = SceneFiles::Load("Page");
    ASSERT_TRUE(first) << first.error;
    EXPECT_EQ(first.root->Name(), "Page");
    EXPECT_NE(first.root->Find("Row"), nullptr);

    // What was read ahead serves one load only; if it were kept, this load would still give "Page"
    // and miss the edit.
    SceneLoad second = SceneFiles::Load("Page");
    ASSERT_TRUE(second) << second.error;
    EXPECT_EQ(second.root->Name(), "Changed");
    EXPECT_NE(second.root->Find("RowChanged"), nullptr);
}

// What cannot be read ahead is left to the load, which reports it as always; a template that
// uses itself does not keep the reading going.
TEST_F(ScenePrefetchTest, FaultsAreLeftToTheLoad) {
    Write("Broken", R"({"name": "Broken", )");
    Write("Loop", R"({"name": "Loop", "children": [{"template": "Loop"}]})");
    SceneFiles::Prefetch("Broken");
    SceneFiles::Prefetch("Missing");
    SceneFiles::Prefetch("Loop");
    // These failures are expected and are read from the results, so logging is switched off. The
    // switch is global and is turned back on straight after the three loads.
    engine::Logger::SetEnabled(false);
    SceneLoad broken = SceneFiles::Load("Broken");
    SceneLoad missing = SceneFiles::Load("Missing");
    SceneLoad loop = SceneFiles::Load("Loop");
    engine::Logger::SetEnabled(true);
    EXPECT_NE(broken.error.find("scenes/Broken.json: malformed JSON"), std::string::npos) << broken.error;
    EXPECT_EQ(missing.error, "scenes/Missing.json: file not found");
    EXPECT_FALSE(loop);
}

}  // namespace
