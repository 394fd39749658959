#pragma once
// A whole UI stack for tests: loop, scenes, offscreen renderer, the font, the glyph atlas, the
// test sprites and the toolkit, with the fixture scenes of this folder.
#include "engine/base/App.h"
#include "engine/gfx/Font.h"
#include "engine/gfx/GlyphAtlas.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Sprite.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gui_test {

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        renderer = engine::gfx::Renderer::CreateOffscreen(750, 1334, &error);
        ASSERT_TRUE(renderer) << error;
        fonts = engine::gfx::FontLibrary::Open({}, &error);
        ASSERT_TRUE(fonts) << error;
        engine::gfx::FontLibrary::SetActive(fonts.get());
        atlas = std::make_unique<engine::gfx::GlyphAtlas>(*renderer, *fonts);
        engine::gfx::GlyphAtlas::SetActive(atlas.get());
        sprites = std::make_unique<engine::gfx::SpriteLibrary>(renderer.get(), fonts.get());
        ASSERT_TRUE(sprites->LoadFolder(TQ_GUI_FIXTURES "/sprites", &error)) << error;
        engine::gfx::SpriteLibrary::SetActive(sprites.get());
        engine::SceneFiles::SetContentRoot(TQ_GUI_FIXTURES);
        scenes = std::make_unique<engine::SceneRoot>(app);
        gui = std::make_unique<engine::gui::GuiSystem>(app, renderer.get());
    }

    void TearDown() override {
        gui.reset();
        scenes.reset();
        engine::SceneFiles::SetContentRoot(TQ_CONTENT_DIR);
        engine::gfx::SpriteLibrary::SetActive(nullptr);
        engine::gfx::GlyphAtlas::SetActive(nullptr);
        engine::gfx::FontLibrary::SetActive(nullptr);
    }

    // Loads a fixture scene as the active scene and runs one frame (layout, drawing).
    engine::Element* Load(const std::string& name) {
        std::string err = scenes->LoadSceneImmediate(name);
        EXPECT_EQ(err, "");
        app.Step(1.0 / 60);
        auto roots = scenes->ActiveScene().Roots();
        return roots.empty() ? nullptr : roots.front();
    }

    engine::Element* Find(const std::string& path) { return scenes->ActiveScene().Find(path); }

    // Centre of an element's world rect (canvas space).
    engine::Vector2 Centre(const std::string& path) {
        engine::Element* e = Find(path);
        EXPECT_NE(e, nullptr) << path;
        return e ? e->WorldRect().center() : engine::Vector2{};
    }

    engine::App app;
    std::unique_ptr<engine::gfx::Renderer> renderer;
    std::unique_ptr<engine::gfx::FontLibrary> fonts;
    std::unique_ptr<engine::gfx::GlyphAtlas> atlas;
    std::unique_ptr<engine::gfx::SpriteLibrary> sprites;
    std::unique_ptr<engine::SceneRoot> scenes;
    std::unique_ptr<engine::gui::GuiSystem> gui;
};

}  // namespace gui_test
