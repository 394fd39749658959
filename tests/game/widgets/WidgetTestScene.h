#pragma once
// A loop with scenes for the widget tests: one frame is one fixed step of 0.02 s.
#include "engine/base/App.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneRoot.h"
#include "game/core/GameRegistration.h"

#include <gtest/gtest.h>

namespace widget_test {

class WidgetScene : public ::testing::Test {
protected:
    static constexpr double kStep = 0.02;

    void SetUp() override {
        engine::gui::RegisterGuiComponents();
        RegisterGameComponents();
    }

    engine::Element* Make(const char* name, engine::Element* parent = nullptr) { return engine::Element::Create(name, parent); }
    // `n` frames of one fixed step each.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) app.Step(kStep);
    }

    engine::App app;
    engine::SceneRoot scenes{app};
};

}  // namespace widget_test
