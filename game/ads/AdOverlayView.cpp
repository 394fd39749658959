#include "game/ads/AdOverlayView.h"

#include "engine/gfx/Graphics.h"

struct AdOverlayPainter::Art {};

AdOverlayPainter::AdOverlayPainter(engine::gfx::Graphics& graphics) : AdOverlayPainter(*graphics.renderer, *graphics.texts) {}

AdOverlayPainter::AdOverlayPainter(engine::gfx::Renderer& renderer, engine::gfx::TextCache& texts)
    : renderer_(renderer), texts_(texts), art_(std::make_unique<Art>()) {}

AdOverlayPainter::~AdOverlayPainter() = default;

void AdOverlayPainter::Draw(const engine::native::ads::AdOverlayState&) {}
