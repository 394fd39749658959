/*
 * Moves a content element under a viewport by drag, wheel and velocity, measuring edges in the
 * viewport's local space. The input handlers place the content directly, and SetContentPosition is
 * the gate that holds locked axes still and raises onValueChanged. LateUpdate does what goes on
 * over time: it samples the velocity during a drag and afterwards coasts or springs back.
 * CalculateOffset tells both how far the content must shift to close a gap at the view's edge.
 */
#include "engine/gui/ScrollView.h"

#include "engine/base/App.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::gui {
namespace {

// Moves current towards target like a critically damped spring, with e approximating exp(-omega *
// dt). From 0 to 10 at rest, smoothTime 0.1 and dt 0.016 give omega 20, x 0.32, e about 0.726 and
// a new value near 0.41. The updated velocity has to be passed in again on the next frame.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float output = target + (change + temp) * e;
    // A step past the target ends on it with velocity 0, so the spring does not swing back and
    // forth.
    if ((originalTo - current > 0) == (output > originalTo)) {
        output = originalTo;
        velocity = dt > 0 ? (output - originalTo) / dt : 0;
    }
    return output;
}

float Get(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
void Put(Vector2& v, int axis, float f) { (axis == 0 ? v.x : v.y) = f; }

}  // namespace

const meta::TypeInfo& ScrollView::StaticType() {
    static const auto type = meta::TypeInfo::Make<ScrollView, Component>("ScrollView")
        .Field("content", &ScrollView::content)
        .Field("viewport", &ScrollView::viewport)
        .Field("horizontal", &ScrollView::horizontal)
        .Field("vertical", &ScrollView::vertical)
        .Field("movementType", &ScrollView::movementType)
        .Field("elasticity", &ScrollView::elasticity)
        .Field("inertia", &ScrollView::inertia)
        .Field("decelerationRate", &ScrollView::decelerationRate)
        .Field("scrollSensitivity", &ScrollView::scrollSensitivity)
        .Method("StopMovement", &ScrollView::StopMovement);
    return type;
}

ScrollView::Bounds ScrollView::ViewBounds() const {
    Rect r = View()->LocalRect();
    return {{r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}};
}

ScrollView::Bounds ScrollView::ContentBounds() const {
    Bounds view = ViewBounds();
    if (!content) return view;
    Vector2 corners[4];
    content->WorldCorners(corners);
    Vector2 mn{1e30f, 1e30f}, mx{-1e30f, -1e30f};
    for (auto& c : corners) {
        Vector2 l = View()->WorldToLocal(c);
        mn = {std::min(mn.x, l.x), std::min(mn.y, l.y)};
        mx = {std::max(mx.x, l.x), std::max(mx.y, l.y)};
    }
    // content smaller than the view behaves as if it filled it, anchored at its pivot
    Vector2 size = mx - mn, centre = (mn + mx) * 0.5f, viewSize = view.max - view.min;
    Vector2 pivot = content->Pivot();
    for (int axis = 0; axis < 2; ++axis) {
        float excess = Get(viewSize, axis) - Get(size, axis);
        if (excess > 0) {
            // The side at the pivot stays put while the box grows. Content from 200 to 300 with
            // pivot 1 in a view from 0 to 300 has excess 200; its centre goes from 250 to 150 and
            // the box becomes 0 to 300.
            Put(centre, axis, Get(centre, axis) - excess * (Get(pivot, axis) - 0.5f));
            Put(size, axis, Get(viewSize, axis));
        }
    }
    return {centre - size * 0.5f, centre + size * 0.5f};
}

// Returns the shift that closes the gap left after moving the content by delta. With the view at 0
// to 300, content at 0 to 900 and delta 50, the left edge would stand at 50, so offset.x is -50.
// The 0.001 margin keeps rounding noise from counting as a gap.
Vector2 ScrollView::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    Bounds view = ViewBounds();
    Bounds c = ContentBounds();
    Vector2 mn = c.min + delta, mx = c.max + delta;
    if (horizontal) {
        float maxOffset = view.max.x - mx.x, minOffset = view.min.x - mn.x;
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (vertical) {
        float maxOffset = view.max.y - mx.y, minOffset = view.min.y - mn.y;
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset;
}

// Softens an overshoot so that it grows ever more slowly towards viewSize: 100 over in a view of
// 200 gives about 43. The sign of over is kept.
float ScrollView::RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / ((std::fabs(over) * 0.55f / viewSize) + 1)) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

void ScrollView::SetContentPosition(Vector2 p) {
    if (!content) return;
    Vector2 cur = content->AnchoredPosition();
    if (!horizontal) p.x = cur.x;
    if (!vertical) p.y = cur.y;
    if (p == cur) return;
    content->SetAnchoredPosition(p);
    onValueChanged.Invoke(normalizedPosition());
}

Vector2 ScrollView::normalizedPosition() {
    Bounds view = ViewBounds(), c = ContentBounds();
    Vector2 out;
    for (int axis = 0; axis < 2; ++axis) {
        float hidden = Get(c.max - c.min, axis) - Get(view.max - view.min, axis);
        // Content from -150 to 750 in a view from 0 to 300 hides 600, so the value is 150 / 600 =
        // 0.25. With nothing hidden there is no division and the result is 0 or 1.
        float v = hidden > 0.001f ? (Get(view.min, axis) - Get(c.min, axis)) / hidden : (Get(view.min, axis) > Get(c.min, axis) ? 1.0f : 0.0f);
        Put(out, axis, v);
    }
    return out;
}

void ScrollView::SetNormalizedPosition(Vector2 n) {
    if (!content) return;
    Bounds view = ViewBounds(), c = ContentBounds();
    Vector2 pos = content->AnchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
        float hidden = Get(c.max - c.min, axis) - Get(view.max - view.min, axis);
        float desiredMin = Get(view.min, axis) - Get(n, axis) * hidden;
        Put(pos, axis, Get(pos, axis) + desiredMin - Get(c.min, axis));
    }
    bool h = horizontal, v = vertical;
    // Code may position an axis that is locked for dragging, so both locks are lifted during the
    // call; onValueChanged listeners run while they are lifted.
    horizontal = vertical = true;
    SetContentPosition(pos);
    horizontal = h;
    vertical = v;
    velocity_ = {0, 0};
}

void ScrollView::OnInitializePotentialDrag(PointerEventData& d) {
    if (d.button != PointerButton::Left) return;
    velocity_ = {0, 0};
}

void ScrollView::OnBeginDrag(PointerEventData& d) {
    if (d.button != PointerButton::Left || !IsActiveAndEnabled() || !content) return;
    pointerStart_ = View()->WorldToLocal(d.pressPosition);  // the content follows the finger from the press
    // OnDrag works from these two starting values and not from the previous event, so small errors
    // do not add up.
    contentStart_ = content->AnchoredPosition();
    dragging_ = true;
}

void ScrollView::OnDrag(PointerEventData& d) {
    if (!dragging_ || d.button != PointerButton::Left || !IsActiveAndEnabled() || !content) return;
    Vector2 local = View()->WorldToLocal(d.position);
    Vector2 position = contentStart_ + (local - pointerStart_);
    Vector2 offset = CalculateOffset(position - content->AnchoredPosition());
    // This puts the content at the edge, and the elastic case then gives back a softened part:
    // pulled 100 past the left edge of a view 200 wide, offset.x is -100 and the content rests
    // about 43 past it.
    position += offset;
    if (movementType == MovementType::Elastic) {
        Bounds view = ViewBounds();
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.max.x - view.min.x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.max.y - view.min.y);
    }
    SetContentPosition(position);
}

void ScrollView::OnEndDrag(PointerEventData& d) {
    if (d.button != PointerButton::Left) return;
    dragging_ = false;
}

void ScrollView::OnScroll(PointerEventData& d) {
    if (!IsActiveAndEnabled() || !content) return;
    Vector2 delta = d.scrollDelta;
    delta.y *= -1;
    if (vertical && !horizontal) {
        // With a single scroll axis the larger component drives it, so a sideways wheel also
        // scrolls a vertical list.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = content->AnchoredPosition() + delta * scrollSensitivity;
    // Elastic content may run past the edge here. LateUpdate springs it back, with a smoothing
    // time three times as long in the pass that finds scrolling_ set.
    if (movementType == MovementType::Clamped) position += CalculateOffset(position - content->AnchoredPosition());
    scrolling_ = true;
    SetContentPosition(position);
}

void ScrollView::OnDisable() {
    dragging_ = false;
    velocity_ = {0, 0};
}

void ScrollView::LateUpdate() {
    if (!content) return;
    App* app = App::Current();
    float dt = app ? static_cast<float>(app->GetTime().unscaledDeltaTime) : 0.0f;
    // Also keeps the velocity sample below from dividing by zero.
    if (dt <= 0) return;
    Vector2 offset = CalculateOffset({0, 0});
    if (!dragging_ && (offset != Vector2{0, 0} || velocity_ != Vector2{0, 0})) {
        Vector2 position = content->AnchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float v = Get(velocity_, axis);
            if (movementType == MovementType::Elastic && Get(offset, axis) != 0) {
                float smooth = elasticity * (scrolling_ ? 3.0f : 1.0f);
                float p = Get(position, axis);
                Put(position, axis, SmoothDamp(p, p + Get(offset, axis), v, smooth, dt));
                if (std::fabs(v) < 1) v = 0;
                Put(velocity_, axis, v);
            } else if (inertia) {
                // Raising the rate to the power dt makes the decay independent of the frame rate:
                // at 0.135 a velocity of 1000 falls to about 367 in half a second.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                Put(velocity_, axis, v);
                Put(position, axis, Get(position, axis) + v * dt);
            } else {
                Put(velocity_, axis, 0);
            }
        }
        if (movementType == MovementType::Clamped) {
            Vector2 o = CalculateOffset(position - content->AnchoredPosition());
            position += o;
        }
        SetContentPosition(position);
    }
    if (dragging_ && inertia) {
        Vector2 newVelocity = (content->AnchoredPosition() - prevPosition_) / dt;
        // Blends over several frames so that one jerky sample does not decide the throw; at dt
        // 0.016 the new sample weighs 16 percent.
        velocity_ = Vector2::Lerp(velocity_, newVelocity, std::min(1.0f, dt * 10));
    }
    prevPosition_ = content->AnchoredPosition();
    scrolling_ = false;
}

}  // namespace engine::gui
