// scene-preview --scene FILE --out DIR [--content DIR] [--size 750x1334] [--frames N]
//               [--background #RRGGBB] [--sprites]
//
// Loads one scene file (a path to a .json file, or the name of a scene in <content>/scenes),
// lets it run for a few frames offscreen and writes DIR/<name>.png. --sprites also writes
// DIR/sprites.png, a sheet of every procedural sprite. Exits with 1 and the loader's message when
// the scene cannot be loaded.
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#ifdef TQ_PREVIEW_GAME
#include "game/core/GameRegistration.h"
#endif
#ifdef TQ_PREVIEW_GAME_UI
#include "game/ui/Bindings.h"
#endif

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// A malformed --size or --background returns 2, and a failed set-up, load or PNG write returns 1.
// The objects below are destroyed in reverse order, so the graphics made first outlive the GUI
// system, which is handed a raw pointer to the renderer.
int main(int argc, char** argv) {
    CLI::App cli{"Draws a scene file offscreen and writes its PNG"};
    std::string scene, out, content = TQ_CONTENT_DIR, size = "750x1334", background = "#000000";
    int frames = 3;
    bool sheet = false;
    cli.add_option("--scene", scene, "scene file (.json path or a name in <content>/scenes)")->required();
    cli.add_option("--out", out, "folder for the PNG")->required();
    cli.add_option("--content", content, "content folder (scenes/, sprites/)");
    cli.add_option("--size", size, "output size WIDTHxHEIGHT");
    cli.add_option("--frames", frames, "frames to run before the picture is taken")->check(CLI::Range(1, 600));
    cli.add_option("--background", background, "clear colour #RRGGBB[AA]");
    cli.add_flag("--sprites", sheet, "also write sprites.png with every sprite");
    CLI11_PARSE(cli, argc, argv);

    // "750x1334" fills both numbers and sscanf returns 2, while "750" returns 1 and is refused.
    // Zero and negative sizes are refused here too, before the graphics are created with them.
    int width = 0, height = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "scene-preview: --size must look like 750x1334, got \"%s\"\n", size.c_str());
        return 2;
    }
    engine::Color clear;
    if (!engine::Color::Parse(background, clear)) {
        std::fprintf(stderr, "scene-preview: --background must be #RRGGBB or #RRGGBBAA, got \"%s\"\n", background.c_str());
        return 2;
    }

    std::string error;
    engine::gfx::GraphicsOptions options;
    options.width = width;
    options.height = height;
    options.spriteFolder = (fs::path(content) / "sprites").string();
    auto graphics = engine::gfx::Graphics::Create(options, &error);
    if (!graphics) {
        std::fprintf(stderr, "scene-preview: %s\n", error.c_str());
        return 1;
    }

    engine::App app;
    engine::SceneRoot scenes(app);
    engine::gui::GuiSystem gui(app, graphics->renderer.get());
    gui.clearColor = clear;
#ifdef TQ_PREVIEW_GAME_UI
    UIBinding::RegisterBindingComponents();
#endif
#ifdef TQ_PREVIEW_GAME
    RegisterGameComponents();
#endif
    // The content root and the component registrations above must come before the load: a scene
    // given by name is looked up under this root, and its components are named by type in the
    // file.
    engine::SceneFiles::SetContentRoot(content);

    engine::SceneLoad load;
    std::string stem;
    // A .json extension or an existing path selects the direct read; anything else is taken as a
    // scene name. "tmp/Home.json" is parsed here even if it lies outside the content folder, while
    // "Home" goes to SceneFiles::Load.
    if (fs::path(scene).extension() == ".json" || fs::exists(scene)) {
        std::ifstream in(scene, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "scene-preview: cannot read %s\n", scene.c_str());
            return 1;
        }
        // With exceptions turned off, a syntax error gives a discarded value instead of a throw,
        // so it can be reported like the other failures.
        nlohmann::json data = nlohmann::json::parse(in, nullptr, false);
        if (data.is_discarded()) {
            std::fprintf(stderr, "scene-preview: %s: malformed JSON\n", scene.c_str());
            return 1;
        }
        load = engine::SceneFiles::Parse(data, scene, &scenes);
        // Only the bare file name is kept, so "tmp/Home.json" is drawn to DIR/Home.png.
        stem = fs::path(scene).stem().string();
    } else {
        load = engine::SceneFiles::Load(scene, &scenes);
        stem = scene;
    }
    if (!load) {
        std::fprintf(stderr, "scene-preview: %s\n", load.error.c_str());
        return 1;
    }
    scenes.ActiveScene().AddRoot(std::move(load.root));
    // The fixed step makes scene time depend on the frame count and not on the clock: the default
    // 3 frames advance it by 0.05 s, and the limit of 600 by 10 s.
    for (int i = 0; i < frames; ++i) app.Step(1.0 / 60.0);

    fs::path png = fs::path(out) / (stem + ".png");
    if (!graphics->renderer->SavePNG(png.string(), &error)) {
        std::fprintf(stderr, "scene-preview: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", png.string().c_str());
    // The sheet comes after the scene's picture, so a failure here still leaves that PNG on disk.
    if (sheet) {
        fs::path sheetPng = fs::path(out) / "sprites.png";
        if (!graphics->sprites->ContactSheet().SavePNG(sheetPng.string(), &error)) {
            std::fprintf(stderr, "scene-preview: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", sheetPng.string().c_str());
    }
    return 0;
}
