#pragma once
// Pointer events and the handler interfaces a component implements to receive them. The event
// system sends each event to the first element, from the element under the pointer up through its
// parents, that has an enabled component implementing the handler.
#include "engine/base/Math.h"

#include <cstdint>

namespace engine {
class Element;
}

namespace engine::gui {

enum class PointerButton { Left, Right, Middle };

struct PointerEventData {
    int64_t pointerId = -1;              // -1 mouse, else the finger id
    PointerButton button = PointerButton::Left;
    Vector2 position;                    // canvas space
    Vector2 pressPosition;
    Vector2 delta;                       // since the last event
    Vector2 scrollDelta;                 // wheel notches (y > 0: away from the user)
    Element* pointerEnter = nullptr;     // element under the pointer (the raycast hit)
    Element* pointerPress = nullptr;     // element that took the press
    Element* rawPointerPress = nullptr;  // raycast hit at the press
    Element* pointerDrag = nullptr;      // element that takes the drag
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    double clickTime = 0;                // unscaled time of the last click
};

class IPointerEnterHandler { public: virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData&) = 0; };
class IPointerExitHandler { public: virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData&) = 0; };
class IPointerDownHandler { public: virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData&) = 0; };
class IPointerUpHandler { public: virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData&) = 0; };
class IPointerClickHandler { public: virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData&) = 0; };
class IInitializePotentialDragHandler { public: virtual ~IInitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData&) = 0; };
class IBeginDragHandler { public: virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData&) = 0; };
class IDragHandler { public: virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData&) = 0; };
class IEndDragHandler { public: virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData&) = 0; };
class IScrollHandler { public: virtual ~IScrollHandler() = default; virtual void OnScroll(PointerEventData&) = 0; };
// Focus (the selected element, e.g. an input field being edited).
class ISelectHandler { public: virtual ~ISelectHandler() = default; virtual void OnSelect() = 0; };
class IDeselectHandler { public: virtual ~IDeselectHandler() = default; virtual void OnDeselect() = 0; };

}  // namespace engine::gui
