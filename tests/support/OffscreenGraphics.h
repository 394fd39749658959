#pragma once
// The offscreen renderer with the game's procedural sprites, as the headless client makes it.
#include "engine/gfx/Graphics.h"
#include "engine/scene/SceneFile.h"

#include <memory>
#include <string>

namespace tq_test_support {

inline std::unique_ptr<engine::gfx::Graphics> OffscreenGraphics(std::string* error) {
    engine::gfx::GraphicsOptions go;
    go.offscreen = true;
    go.spriteFolder = engine::SceneFiles::ContentRoot() + "/sprites";
    return engine::gfx::Graphics::Create(go, error);
}

}  // namespace tq_test_support
