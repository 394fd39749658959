#pragma once
// A loop with a scene for widget tests, and helpers to build element trees by hand.
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/scene/Element.h"
#include "engine/scene/SceneRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace widgets_test {

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { scenes = std::make_unique<engine::SceneRoot>(app); }
    void TearDown() override { scenes.reset(); }

    engine::Element* Make(const std::string& name, engine::Element* parent = nullptr) {
        return engine::Element::Create(name, parent);
    }
    void Frame() { app.Step(1.0 / 60); }

    // Elements of the whole active scene, every level counted.
    int CountElements() {
        int n = 0;
        for (engine::Element* root : scenes->ActiveScene().Roots()) n += CountUnder(root);
        return n;
    }
    static int CountUnder(const engine::Element* e) {
        int n = 1;
        for (size_t i = 0; i < e->ChildCount(); ++i) n += CountUnder(e->GetChild(i));
        return n;
    }

    engine::App app;
    std::unique_ptr<engine::SceneRoot> scenes;
};

}  // namespace widgets_test
