// scene-check: loads every scene and template under content/scenes and reports each binding
// whose path does not resolve against the view model it will see, and each event wired in scene
// data (button clicks, widget events) to a method its target does not have. Exit code 1 on any
// problem.
//
//   scene-check [--content DIR] [--strict]
//
// Files that use component types this program does not know (game components that are not
// registered with it) are listed as not checked; --strict counts them as problems.
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/gfx/Font.h"
#include "engine/gfx/Sprite.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Selectable.h"
#include "engine/scene/SceneEvent.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "game/core/GameRegistration.h"
#include "game/ui/Bindings.h"
#include "game/ui/SceneCheck.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    CLI::App cli{"Checks the binding paths of the shipped scenes"};
    std::string content = TQ_CONTENT_DIR;
    bool strict = false;
    cli.add_option("--content", content, "content folder holding scenes/ and sprites/");
    cli.add_flag("--strict", strict, "count files with unknown component types as problems");
    CLI11_PARSE(cli, argc, argv);

    engine::Logger::SetConsole(false);  // lookups log while they search; the report says it all
    engine::gui::RegisterGuiComponents();
    UIBinding::RegisterBindingComponents();
    RegisterGameComponents();

    // Sprites are named in scene files: the library is needed to read them (no renderer).
    std::unique_ptr<engine::gfx::FontLibrary> fonts = engine::gfx::FontLibrary::Open();
    engine::gfx::SpriteLibrary sprites(nullptr, fonts.get());
    std::string error;
    const std::string spriteDir = content + "/sprites";
    if (std::filesystem::is_directory(spriteDir) && !sprites.LoadFolder(spriteDir, &error)) {
        std::fprintf(stderr, "scene-check: sprites: %s\n", error.c_str());
        return 1;
    }
    engine::gfx::SpriteLibrary::SetActive(&sprites);

    engine::App app;
    engine::SceneRoot scenes(app);
    engine::SceneFiles::SetContentRoot(content);
    int checked = 0;
    auto problems = UIBinding::SceneCheck::CheckFolder(scenes, &checked);

    int failures = 0, skipped = 0;
    for (const auto& p : problems) {
        const bool unknownType = p.path.empty() && p.problem.find("unknown component type") != std::string::npos;
        if (unknownType && !strict) {
            std::printf("not checked: %s\n", p.Describe().c_str());
            ++skipped;
            continue;
        }
        std::printf("%s\n", p.Describe().c_str());
        ++failures;
    }
    // Wired events: a method that does not exist is a click or an animation end that does nothing.
    for (const std::string& name : engine::SceneFiles::List()) {
        engine::SceneLoad load = engine::SceneFiles::Load(name, &scenes);
        if (!load) continue;  // reported above
        const std::string file = "scenes/" + name + ".json";
        for (const auto& w : engine::CheckWiring(load.root.get())) {
            std::printf("%s: %s: %s: %s\n", file.c_str(), w.element.c_str(), w.member.c_str(), w.problem.c_str());
            ++failures;
        }
        for (auto* b : load.root->GetComponentsInChildren<engine::gui::Button>(true)) {
            if (!b->onClickTarget || b->onClickMethod.empty()) continue;
            bool found = false;
            for (const auto* m : b->onClickTarget->Type().FindMethods(b->onClickMethod))
                found = found || (!m->isStatic && m->shape != engine::meta::MethodShape::Other);
            if (found) continue;
            std::printf("%s: %s: Button.onClickMethod: %s has no method \"%s\"\n", file.c_str(), b->element()->HierarchyPath().c_str(),
                        b->onClickTarget->Type().Name().c_str(), b->onClickMethod.c_str());
            ++failures;
        }
    }
    std::printf("scene-check: %d files, %d problems, %d not checked\n", checked, failures, skipped);
    engine::gfx::SpriteLibrary::SetActive(nullptr);
    return failures == 0 ? 0 : 1;
}
