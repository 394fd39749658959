#pragma once
// A scrolling area: `content` moves inside `viewport` (clipped there when the viewport has a
// RectMask) by dragging, with inertia that decelerates after release, elastic or clamped edges,
// and the mouse wheel. A drag that starts on anything inside (a button in a list) scrolls it.
#include "engine/gui/Event.h"
#include "engine/gui/EventData.h"
#include "engine/scene/Component.h"
#include "engine/scene/Element.h"

namespace engine::gui {

class ScrollView : public Component, public IInitializePotentialDragHandler, public IBeginDragHandler,
                   public IDragHandler, public IEndDragHandler, public IScrollHandler {
public:
    // Table "ScrollView": "content", "viewport", "horizontal", "vertical", "movementType",
    // "elasticity", "inertia", "decelerationRate", "scrollSensitivity".
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    enum class MovementType { Unrestricted, Elastic, Clamped };

    Element* content = nullptr;
    Element* viewport = nullptr;  // the own element when not set
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    float scrollSensitivity = 40;     // canvas units per wheel notch

    Event<Vector2> onValueChanged;    // normalized position

    Vector2 velocity() const { return velocity_; }
    void SetVelocity(Vector2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = {0, 0}; }
    bool dragging() const { return dragging_; }

    // 0 = left / bottom, 1 = right / top.
    Vector2 normalizedPosition();
    void SetNormalizedPosition(Vector2 n);
    float horizontalNormalizedPosition() { return normalizedPosition().x; }
    float verticalNormalizedPosition() { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition({v, normalizedPosition().y}); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition({normalizedPosition().x, v}); }

    void OnInitializePotentialDrag(PointerEventData& d) override;
    void OnBeginDrag(PointerEventData& d) override;
    void OnDrag(PointerEventData& d) override;
    void OnEndDrag(PointerEventData& d) override;
    void OnScroll(PointerEventData& d) override;

protected:
    void LateUpdate() override;
    void OnDisable() override;

private:
    Element* View() const { return viewport ? viewport : element(); }
    struct Bounds { Vector2 min, max; };
    Bounds ViewBounds() const;
    Bounds ContentBounds() const;  // in the viewport's local space, at least as large as the view
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentPosition(Vector2 p);
    static float RubberDelta(float over, float viewSize);

    Vector2 velocity_;
    Vector2 pointerStart_;
    Vector2 contentStart_;
    Vector2 prevPosition_;
    bool dragging_ = false;
    bool scrolling_ = false;
};

}  // namespace engine::gui
