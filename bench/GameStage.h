#pragma once
// The offscreen game screen the page benchmarks draw on: an app, the software renderer at the
// canvas size with the shipped sprites, a scene root, the GUI, every game component registered,
// the main-thread dispatcher and a data folder of its own (removed at the end). A benchmark sets
// the player's state it needs, then loads the main scene or single page scenes.
#include "engine/base/App.h"
#include "engine/base/DataDir.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/core/GameRegistration.h"
#include "game/ui/Bindings.h"
#include "game/ui/MainThreadDispatcher.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tq_bench {

class GameStage {
public:
    // `name` names the data folder (under the system's temporary folder, one per process).
    explicit GameStage(const std::string& name) {
        dir_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        engine::SetDataDir(dir_.string());
        engine::gfx::GraphicsOptions go;
        go.offscreen = true;
        go.spriteFolder = engine::SceneFiles::ContentRoot() + "/sprites";
        graphics = engine::gfx::Graphics::Create(go, &error);
        if (!graphics) return;
        scenes = std::make_unique<engine::SceneRoot>(app);
        gui = std::make_unique<engine::gui::GuiSystem>(app, graphics->renderer.get());
        UIBinding::RegisterBindingComponents();
        RegisterGameComponents();
        UIBinding::MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
    }
    ~GameStage() {
        Release();
        engine::CloseSettings();
        engine::SetDataDir("");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    GameStage(const GameStage&) = delete;
    GameStage& operator=(const GameStage&) = delete;

    // The main scene with its loading screen hidden; false (and `error`) when it does not load.
    bool LoadMain() {
        if (!graphics) return false;
        if (error = scenes->LoadSceneImmediate("Main"); !error.empty()) return false;
        if (auto* load = scenes->ActiveScene().Find("Main/LoadPage")) load->SetActive(false);
        return true;
    }
    // One page's scene file as a top element of the active scene.
    bool AddScene(const std::string& scene) {
        if (!graphics) return false;
        engine::SceneLoad load = engine::SceneFiles::Load(scene, scenes.get());
        if (!load) {
            error = load.error;
            return false;
        }
        scenes->ActiveScene().AddRoot(std::move(load.root));
        return true;
    }
    // Ends the scenes, the GUI and the renderer (the destructor does it too): for a benchmark
    // that resets game state only after the pictures are gone.
    void Release() {
        if (graphics) UIBinding::MainThreadDispatchHelper::Shutdown();
        scenes.reset();
        gui.reset();
        graphics.reset();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) app.Step(1.0 / 60);
    }

    engine::App app;
    std::unique_ptr<engine::gfx::Graphics> graphics;
    std::unique_ptr<engine::SceneRoot> scenes;
    std::unique_ptr<engine::gui::GuiSystem> gui;
    std::string error;

private:
    std::filesystem::path dir_;
};

}  // namespace tq_bench
