#pragma once
// The reward pages of the start-up chain, instantiated from their scene files, against a real
// server on a loopback port (the request layer's fixture), with stepped frames, a fixed clock and
// the game manager settled outside the scene.
#include "tests/game/net/ClientFixture.h"
#include "engine/base/Services.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "engine/native/Browser.h"
#include "engine/scene/Element.h"
#include "engine/store/SettingsStore.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/GameRegistration.h"
#include "game/ui/Bindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tq_rewards_test {

class RewardsFixture : public tq_client_test::ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        UIBinding::RegisterBindingComponents();
        RegisterGameComponents();
        std::string error;
        engine::gfx::GraphicsOptions go;
        go.offscreen = true;
        go.spriteFolder = engine::SceneFiles::ContentRoot() + "/sprites";
        graphics_ = engine::gfx::Graphics::Create(go, &error);
        ASSERT_TRUE(graphics_) << error;
        gui_ = std::make_unique<engine::gui::GuiSystem>(app_, graphics_->renderer.get());
        engine::Singleton<GameMgr>::Set(&game_);
        game_.IsHideModeInit = true;
        game_.IsHideMode = false;
        opener_ = std::make_shared<engine::native::RecordingUrlOpener>();
        engine::native::SetUrlOpener(opener_);
    }

    void TearDown() override {
        for (auto* e : pages_) engine::Destroy(e);
        pages_.clear();
        app_.Step(1.0 / 60);
        engine::native::SetUrlOpener(nullptr);
        engine::StopEverything(&game_);
        engine::Singleton<GameMgr>::Clear(&game_);
        gui_.reset();
        graphics_.reset();
        engine::Bus().Reset();
        engine::CloseSettings();
        ClientFixture::TearDown();
    }

    // A copy of the page's scene file, live in the scene.
    engine::Element* AddPage(const std::string& scene) {
        std::string error;
        engine::Element* source = scenes_.Template(scene, &error);
        EXPECT_NE(source, nullptr) << error;
        if (!source) return nullptr;
        engine::Element* page = engine::Instantiate(source);
        pages_.push_back(page);
        app_.Step(1.0 / 60);
        return page;
    }

    // Game time in frames of 1/60 s.
    void Advance(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) app_.Step(1.0 / 60);
    }

    void Click(engine::Element* e) {
        ASSERT_NE(e, nullptr);
        gui_->ClickElement(e);
    }

    std::string Site() const { return "http://127.0.0.1:" + std::to_string(port_); }

    engine::LogCapture log_;
    GameMgr game_;
    std::unique_ptr<engine::gfx::Graphics> graphics_;
    std::unique_ptr<engine::gui::GuiSystem> gui_;
    std::shared_ptr<engine::native::RecordingUrlOpener> opener_;
    std::vector<engine::Element*> pages_;
};

}  // namespace tq_rewards_test
