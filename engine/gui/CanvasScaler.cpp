/*
 * Maps between canvas and screen with one scale and a centring offset. The setters end in
 * Recompute, so both always match the current sizes.
 */
#include "engine/gui/CanvasScaler.h"

#include <algorithm>

namespace engine::gui {

CanvasScaler::CanvasScaler() { Recompute(); }

void CanvasScaler::SetReferenceSize(Vector2 size) {
    // Sizes that are not positive are ignored, keeping the divisions in Recompute valid.
    if (size.x > 0 && size.y > 0) reference_ = size;
    Recompute();
}

void CanvasScaler::SetView(const Rect& r) {
    origin_ = {r.x, r.y};
    SetReferenceSize(r.size());
}

void CanvasScaler::SetScreenSize(Vector2 size) {
    if (size.x > 0 && size.y > 0) screen_ = size;
    Recompute();
}

void CanvasScaler::Recompute() {
    // The tighter axis decides: 750×1334 on 1500×1334 gives scale 1 and bars 375 wide.
    scale_ = std::min(screen_.x / reference_.x, screen_.y / reference_.y);
    offset_ = {(screen_.x - reference_.x * scale_) * 0.5f, (screen_.y - reference_.y * scale_) * 0.5f};
}

Vector2 CanvasScaler::CanvasToScreen(Vector2 c) const {
    return {offset_.x + (c.x - origin_.x) * scale_, offset_.y + (origin_.y + reference_.y - c.y) * scale_};
}

Vector2 CanvasScaler::ScreenToCanvas(Vector2 s) const {
    return {origin_.x + (s.x - offset_.x) / scale_, origin_.y + reference_.y - (s.y - offset_.y) / scale_};
}

Rect CanvasScaler::CanvasToScreen(const Rect& c) const {
    // The canvas top, yMax, becomes the smaller screen y.
    Vector2 tl = CanvasToScreen({c.x, c.yMax()});
    return {tl.x, tl.y, c.width * scale_, c.height * scale_};
}

bool CanvasScaler::OnCanvas(Vector2 s) const {
    Vector2 c = ScreenToCanvas(s);
    // The left and bottom edges are included, the right and top ones not.
    return c.x >= origin_.x && c.y >= origin_.y && c.x < origin_.x + reference_.x && c.y < origin_.y + reference_.y;
}

}  // namespace engine::gui
