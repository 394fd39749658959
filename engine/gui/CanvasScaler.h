#pragma once
// The canvas: a 750×1334 reference resolution (y up, origin lower-left) shown on a screen of any
// size (pixels, y down), scaled uniformly to fit and letterboxed. With a 750×1334 output the
// mapping is pixel-perfect (scale 1, no offset), which is what screenshots use.
#include "engine/base/Math.h"

namespace engine::gui {

class CanvasScaler {
public:
    CanvasScaler();

    Vector2 ReferenceSize() const { return reference_; }
    void SetReferenceSize(Vector2 size);
    Vector2 ScreenSize() const { return screen_; }
    void SetScreenSize(Vector2 size);
    // Shows only this part of the canvas (render targets of a subtree); the reference size
    // becomes the rect's size.
    void SetView(const Rect& canvasRect);

    float Scale() const { return scale_; }
    // Screen position of the canvas's top-left corner (the letterbox bars' size).
    Vector2 Offset() const { return offset_; }

    Vector2 CanvasToScreen(Vector2 canvas) const;
    Vector2 ScreenToCanvas(Vector2 screen) const;
    // Canvas rect (lower-left origin) to a screen rect (top-left origin).
    Rect CanvasToScreen(const Rect& canvas) const;
    // Whether a screen point lies on the canvas (not on a letterbox bar).
    bool OnCanvas(Vector2 screen) const;

private:
    void Recompute();
    Vector2 reference_{750, 1334};
    Vector2 origin_;
    Vector2 screen_{750, 1334};
    float scale_ = 1;
    Vector2 offset_;
};

}  // namespace engine::gui
