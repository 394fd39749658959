// The software renderer's fast paths (fills for one-colour copies, cached scaled and tinted
// copies, draws hidden under opaque rectangles) leave every shipped scene looking the same: each
// scene is drawn the plain way for a reference picture, then the fast way (a first frame that
// stretches its copies straight into the output, a second that keeps them and a third drawn from
// the cache), and the pictures are compared.
//
// Game components are not part of the engine; they are left out of the scenes here (they draw
// nothing themselves).
#include "GuiTestSupport.h"
#include "../../support/TempDir.h"

#include "engine/scene/Component.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace engine;
using json = nlohmann::json;

namespace {

json ReadScene(const std::string& name) {
    std::ifstream in(std::string(TQ_CONTENT_DIR) + "/scenes/" + name + ".json");
    return json::parse(in);
}

// Drops the components the engine does not know (and presses wired to them). Templates stay
// templates: the loader builds them from the stripped copies, with their own relative paths.
void Strip(json& element) {
    if (element.contains("components")) {
        json kept = json::array();
        for (auto& c : element["components"]) {
            if (!ComponentRegistry::Find(c["type"].get<std::string>())) continue;
            if (c.contains("onClickTarget")) {
                const std::string target = c["onClickTarget"].get<std::string>();
                const auto colon = target.find(':');
                if (colon != std::string::npos && !ComponentRegistry::Find(target.substr(colon + 1))) {
                    c.erase("onClickTarget");
                    c.erase("onClickMethod");
                }
            }
            kept.push_back(c);
        }
        element["components"] = std::move(kept);
    }
    if (element.contains("children"))
        for (auto& child : element["children"]) Strip(child);
}

struct Difference {
    int largest = 0;     // largest difference of one channel
    long over = 0;       // pixels with a channel more than kFilterTolerance off
};

// Linear filtering and blending round a little differently between SDL's copy paths.
constexpr int kFilterTolerance = 10;

Difference Compare(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    Difference d;
    for (size_t i = 0; i < a.pixels.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])));
        d.largest = std::max(d.largest, worst);
        if (worst > kFilterTolerance) ++d.over;
    }
    return d;
}

class FastPathPixelTest : public gui_test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        shipped = std::make_unique<gfx::SpriteLibrary>(renderer.get(), fonts.get());
        std::string error;
        ASSERT_TRUE(shipped->LoadFolder(std::string(TQ_CONTENT_DIR) + "/sprites", &error)) << error;
        gfx::SpriteLibrary::SetActive(shipped.get());
        SceneFiles::SetContentRoot(TQ_CONTENT_DIR);
    }
    void TearDown() override {
        renderer->SetFastPaths(true);
        SceneFiles::SetContentRoot(TQ_CONTENT_DIR);
        GuiTest::TearDown();
    }
    gfx::Bitmap Frame() {
        app.Step(1.0 / 60);
        return renderer->ReadPixels();
    }
    std::unique_ptr<gfx::SpriteLibrary> shipped;
};

TEST_F(FastPathPixelTest, EveryShippedSceneLooksTheSame) {
    auto names = SceneFiles::List();
    ASSERT_FALSE(names.empty());
    // The shipped scenes without the game's components, in a content folder of the test's own.
    tq_test_support::TempDir content("tq-fastpath");
    for (const std::string& name : names) {
        json scene = ReadScene(name);
        Strip(scene);
        const std::filesystem::path file = content.Path() + "/scenes/" + name + ".json";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << scene.dump();
    }
    SceneFiles::SetContentRoot(content.Path());
    int fills = 0, cached = 0, stretched = 0, hidden = 0;
    for (const std::string& name : names) {
        // The gallery is laid out by game components (flow layout, pooled rows); without them its
        // rows and tags pile up on one spot. The game's widget tests compare it with them.
        if (name == "WidgetGallery") continue;
        SCOPED_TRACE(name);
        SceneLoad load = SceneFiles::Load(name, scenes.get());
        ASSERT_TRUE(load) << load.error;
        Element* root = scenes->ActiveScene().AddRoot(std::move(load.root));

        renderer->SetFastPaths(false);
        gfx::Bitmap reference = Frame();
        EXPECT_EQ(gui->Drawer().Stats().hidden, 0);
        renderer->SetFastPaths(true);
        gfx::Bitmap first = Frame();
        fills += renderer->Stats().fills;
        hidden += gui->Drawer().Stats().hidden;
        stretched += renderer->Stats().stretched;
        EXPECT_EQ(renderer->Stats().cacheMisses, 0) << "a copy is kept only once a second frame draws it";
        gfx::Bitmap second = Frame();
        gfx::Bitmap third = Frame();
        cached += renderer->Stats().cachedCopies;
        EXPECT_EQ(renderer->Stats().cacheMisses, 0) << "a still scene is drawn from the cache";

        for (const gfx::Bitmap* shot : {&first, &second, &third}) {
            Difference d = Compare(reference, *shot);
            EXPECT_EQ(d.over, 0) << "largest channel difference " << d.largest;
            if (d.over > 0) {
                const std::string dir = tq_test_support::ShotsFolder(content);
                reference.SavePNG(dir + "/fastpath_" + name + "_reference.png");
                shot->SavePNG(dir + "/fastpath_" + name + "_fast.png");
            }
        }
        engine::DestroyImmediate(root);
        app.Step(1.0 / 60);
    }
    // The shipped scenes use each fast path at least once.
    EXPECT_GT(fills, 0);
    EXPECT_GT(cached, 0);
    EXPECT_GT(stretched, 0);
    EXPECT_GT(hidden, 0);
}

// A page over another page: the one below is drawn only where the opaque page background on top
// leaves it visible. A background on whole pixels hides even what lies exactly within its edges
// (the page below's own background of the same size); one off whole pixels keeps the pixel
// margin for rounding. Either way the picture is the same as drawn the plain way.
TEST_F(FastPathPixelTest, PageUnderAnOpaquePageBackgroundIsLeftOut) {
    struct Case {
        const char* name;
        float offset;      // vertical offset of both pages (canvas pixels)
        int hiddenAtLeast; // draws left out
        int hiddenAtMost;
    };
    const Case cases[] = {
        {"on whole pixels", 65.0f, 3, 3},
        {"half a pixel off", 65.5f, 1, 1},  // only the glow, well inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = [](const char* name, const char* sprite, json rect, const char* colour) {
            json comp = {{"type", "Image"}, {"sprite", sprite}};
            if (colour) comp["color"] = colour;
            return json{{"name", name}, {"rect", rect}, {"components", json::array({comp})}, {"children", json::array()}};
        };
        const json stretched = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}, {"anchoredPosition", {0, 0}}};
        const json page = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, -130}}, {"anchoredPosition", {0, c.offset}}};
        json below = {{"name", "Below"}, {"rect", page}, {"components", json::array()},
                      {"children", json::array({image("Background", "bg_quiz", stretched, nullptr),
                                                image("Glow", "glow", {{"anchorMin", {0.5, 0.5}}, {"anchorMax", {0.5, 0.5}},
                                                                       {"sizeDelta", {500, 300}}, {"anchoredPosition", {0, 0}}},
                                                      "#FFB84A50"),
                                                image("Edge", "glow", stretched, "#FFFFFF80")})}};
        json above = {{"name", "Above"}, {"rect", page}, {"components", json::array()},
                      {"children", json::array({image("Background", "bg_quiz", stretched, nullptr)})}};
        json scene = {{"name", "Pages"}, {"components", json::array()}, {"children", json::array({below, above})}};
        SceneLoad load = SceneFiles::Parse(scene, "Pages");
        ASSERT_TRUE(load) << load.error;
        Element* root = scenes->ActiveScene().AddRoot(std::move(load.root));

        renderer->SetFastPaths(false);
        gfx::Bitmap reference = Frame();
        renderer->SetFastPaths(true);
        gfx::Bitmap fast = Frame();
        const int hidden = gui->Drawer().Stats().hidden;
        EXPECT_GE(hidden, c.hiddenAtLeast);
        EXPECT_LE(hidden, c.hiddenAtMost);
        Difference d = Compare(reference, fast);
        EXPECT_EQ(d.over, 0) << "largest channel difference " << d.largest;
        engine::DestroyImmediate(root);
        app.Step(1.0 / 60);
    }
}

// An opaque image over the whole screen (a loading screen, a full-screen page): what lies below it
// is not even built (no mesh, no text layout, no sprite drawn) until the cover goes, and both
// pictures, with and without the cover, are the ones drawn the plain way. A cover that lets
// anything through (translucent, or smaller than the screen) leaves everything to be built.
TEST_F(FastPathPixelTest, WhatAnOpaqueScreenCoverHidesIsNotBuilt) {
    struct Case {
        const char* name;
        const char* coverColour;
        json coverSize;
        bool skipsBelow;
    };
    const Case cases[] = {
        {"opaque over the whole screen", "#FFFFFFFF", {0, 0}, true},
        {"translucent", "#FFFFFFF0", {0, 0}, false},
        {"a pixel short of the screen", "#FFFFFFFF", {0, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json stretched = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}, {"anchoredPosition", {0, 0}}};
        const json middle = {{"anchorMin", {0.5, 0.5}}, {"anchorMax", {0.5, 0.5}}, {"sizeDelta", {500, 200}}, {"anchoredPosition", {0, 0}}};
        json image = {{"name", "Picture"}, {"rect", middle},
                      {"components", json::array({{{"type", "Image"}, {"sprite", "glow"}, {"color", "#FFB84AC0"}}})}};
        json text = {{"name", "Label"}, {"rect", middle},
                     {"components", json::array({{{"type", "Text"}, {"text", "下面的字"}, {"fontSize", 60}, {"color", "#FFFFFFFF"}}})}};
        json cover = {{"name", "Cover"},
                      {"rect", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", c.coverSize}, {"anchoredPosition", {0, 0}}}},
                      {"components", json::array({{{"type", "Image"}, {"sprite", "bg_quiz"}, {"color", c.coverColour}}})}};
        json scene = {{"name", "Covered"}, {"rect", stretched}, {"components", json::array()},
                      {"children", json::array({image, text, cover})}};
        SceneLoad load = SceneFiles::Parse(scene, "Covered");
        ASSERT_TRUE(load) << load.error;
        Element* root = scenes->ActiveScene().AddRoot(std::move(load.root));

        renderer->SetFastPaths(true);
        gfx::Bitmap fast = Frame();
        const gui::DrawStats stats = gui->Drawer().Stats();
        EXPECT_EQ(stats.graphics, c.skipsBelow ? 1 : 3);
        if (c.skipsBelow) {
            EXPECT_EQ(stats.hidden, 2);
        }
        renderer->SetFastPaths(false);
        gfx::Bitmap reference = Frame();
        Difference d = Compare(reference, fast);
        EXPECT_EQ(d.over, 0) << "largest channel difference " << d.largest;

        // The cover goes: what it hid is built and drawn as it would have been all along.
        root->Find("Cover")->SetActive(false);
        reference = Frame();
        renderer->SetFastPaths(true);
        fast = Frame();
        EXPECT_EQ(gui->Drawer().Stats().graphics, 2);
        d = Compare(reference, fast);
        EXPECT_EQ(d.over, 0) << "largest channel difference " << d.largest;
        engine::DestroyImmediate(root);
        app.Step(1.0 / 60);
    }
}

}  // namespace
