#pragma once
// Draws the ad stand-in's overlay (rewarded and full-screen videos, splash, interstitial card,
// feed strip) with the gfx renderer, over everything else of the frame:
//
//   sdk.AttachView(app, std::make_shared<AdOverlayPainter>(*graphics));
//
// Coordinates of the state are canvas coordinates of the 750×1334 reference screen; the painter
// scales them to the renderer's output.
//
// The overlay's shapes (backdrops, cards, shadows, pills) are rasterised from sprite descriptions
// on a worker, never in the frame that draws them: a frame draws the shapes that are ready and a
// plain stand-in for the others, which appear a frame or so later. The SDK tells the painter of
// ads that may show soon (Upcoming), so the art of a loaded ad is usually ready by its first
// frame. Soft full-screen shapes are rasterised at a quarter of the resolution and stretched.
#include "engine/native/AdOverlay.h"
#include "game/ads/AdArtWorker.h"

#include <memory>
#include <string>

namespace engine::gfx {
class Graphics;
class Renderer;
class TextCache;
}  // namespace engine::gfx

class AdOverlayPainter : public engine::native::ads::AdOverlayView {
public:
    // `executor` runs the rasterising jobs; none gives the painter a worker thread of its own.
    explicit AdOverlayPainter(engine::gfx::Graphics& graphics, AdArtExecutor executor = {});
    AdOverlayPainter(engine::gfx::Renderer& renderer, engine::gfx::TextCache& texts, AdArtExecutor executor = {});
    // Safe while jobs are in flight: what they make afterwards is dropped.
    ~AdOverlayPainter() override;

    // Main thread.
    void Draw(const engine::native::ads::AdOverlayState& state) override;
    // Drops the shapes drawn so far (a full-screen one is as big as the screen) and the ones on
    // their way, but the art of announced shows that have not begun.
    void Hidden() override;
    // Any thread: starts the art of a show to come (kept until the first frame of a show of it).
    void Upcoming(const engine::native::ads::AdOverlayState& state) override;

    // Shapes ready to draw; shapes asked for and not back yet.
    size_t KeptShapes() const;
    size_t PendingShapes() const;
    // Waits (bounded) until every job asked for has finished; false on time-out. Tests and
    // benchmarks of the painter's own worker; with another executor the jobs must be run.
    bool WaitForArt(double maxSeconds = 5) const;

    struct Art;  // the shapes and their jobs (AdOverlayView.cpp)

private:
    engine::gfx::Renderer& renderer_;
    engine::gfx::TextCache& texts_;
    std::shared_ptr<Art> art_;
    std::unique_ptr<AdArtWorker> worker_;  // last: goes first, before what its jobs report to
};
