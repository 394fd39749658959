#pragma once
// Draws the ad stand-in's overlay (rewarded and full-screen videos, splash, interstitial card,
// feed strip) with the gfx renderer, over everything else of the frame:
//
//   sdk.AttachView(app, std::make_shared<AdOverlayPainter>(*graphics));
//
// Coordinates of the state are canvas coordinates of the 750×1334 reference screen; the painter
// scales them to the renderer's output.
#include "engine/native/AdOverlay.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace engine::gfx {
class Graphics;
class Renderer;
class TextCache;
class Texture;
}  // namespace engine::gfx

class AdOverlayPainter : public engine::native::ads::AdOverlayView {
public:
    explicit AdOverlayPainter(engine::gfx::Graphics& graphics);
    AdOverlayPainter(engine::gfx::Renderer& renderer, engine::gfx::TextCache& texts);
    ~AdOverlayPainter() override;

    void Draw(const engine::native::ads::AdOverlayState& state) override;
    // Drops every shape drawn so far (a full-screen one is as big as the screen).
    void Hidden() override;
    // Shapes kept for the next frame: those the last frame drew.
    size_t KeptShapes() const;

private:
    struct Art;
    engine::gfx::Renderer& renderer_;
    engine::gfx::TextCache& texts_;
    std::unique_ptr<Art> art_;
};
