#pragma once
// Pointer, wheel and keyboard input for the element trees.
//
// SDL events are translated in one place (HandleSdlEvent): mouse and touch become pointer down,
// move and up in canvas space; the wheel becomes a scroll; keys and text input go to the focused
// element. The topmost raycast target under the pointer (active, inside every mask above it, not
// under a canvas group that blocks raycasts) receives the events, passed up to the first element
// whose components handle them. A press followed by a drag beyond the threshold starts a drag on
// the drag handler found from the pressed element up (a scroll view for a button inside it), and
// the press no longer clicks.
//
// Tests and the bot use the same path with ClickElement, ClickAt, Drag and TypeText, which tell
// whether anything happened and, if not, why.
#include "engine/base/Math.h"
#include "engine/gui/CanvasScaler.h"
#include "engine/gui/EventData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

union SDL_Event;

namespace engine {
class Element;
class Component;
}

namespace engine::gui {

// Keys sent to the focused element (SDL key codes and modifier masks).
class IKeyboardHandler {
public:
    virtual ~IKeyboardHandler() = default;
    virtual void OnKeyDown(int32_t key, uint16_t mods) = 0;
    virtual void OnTextInput(std::string_view utf8) = 0;
    virtual void OnTextEditing(std::string_view utf8, int cursor) = 0;
};

struct InputResult {
    bool ok = false;
    std::string reason;        // why nothing happened ("" when ok)
    Element* target = nullptr; // the element that took the click or drag
    explicit operator bool() const { return ok; }
};

class EventSystem {
public:
    using RootsProvider = std::function<std::vector<Element*>()>;
    using Clock = std::function<double()>;  // unscaled seconds

    EventSystem(RootsProvider roots, const CanvasScaler* scaler, Clock clock = nullptr);
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;
    // The most recently created one that is alive (input fields take the focus through it).
    static EventSystem* Current();

    // ---- hit testing (canvas space)
    Element* Raycast(Vector2 p) const;
    // Every hit, topmost first.
    std::vector<Element*> RaycastAll(Vector2 p) const;

    // ---- pointer input (canvas space); ids: -1 the mouse, others fingers
    void PointerDown(int64_t id, Vector2 p, PointerButton button = PointerButton::Left);
    void PointerMove(int64_t id, Vector2 p);
    // Returns the element that received a click, or null.
    Element* PointerUp(int64_t id, Vector2 p, PointerButton button = PointerButton::Left);
    void Scroll(Vector2 p, Vector2 delta);
    bool AnyPointerDown() const;

    // ---- keyboard, to the focused element
    void KeyDown(int32_t key, uint16_t mods = 0);
    void TextInput(std::string_view utf8);
    void TextEditing(std::string_view utf8, int cursor);

    // ---- SDL; returns true when the event was input for the canvas
    bool HandleSdlEvent(const SDL_Event& event);

    // ---- focus
    Element* Selected() const;
    void SetSelected(Element* e);

    // ---- tests and the bot: they press like a finger (nothing stays highlighted under a mouse)
    static constexpr int64_t kBotPointer = 1000;
    InputResult ClickElement(std::string_view path);
    InputResult ClickElement(Element* e);
    InputResult ClickAt(Vector2 canvasPoint);
    InputResult Drag(Vector2 from, Vector2 to, int steps = 10);
    InputResult TypeText(std::string_view utf8);

    float dragThreshold = 10;     // canvas units
    double doubleClickTime = 0.3; // seconds between the presses of a multi-click

    // Finds an element by path in the scenes' top elements ("Page/child/Btn").
    Element* FindByPath(std::string_view path) const;
    // Whether `e` is still in one of the trees (stored pointers are checked before use).
    bool Alive(const Element* e) const;

private:
    struct Pointer {
        PointerEventData data;
        bool down = false;
    };
    Pointer& GetPointer(int64_t id);
    void UpdateHover(Pointer& p, Element* hit);
    double Now() const;

    RootsProvider roots_;
    const CanvasScaler* scaler_;
    Clock clock_;
    std::map<int64_t, Pointer> pointers_;
    Element* selected_ = nullptr;
    Element* lastPress_ = nullptr;
    double lastPressTime_ = -1;
    int lastClickCount_ = 0;
    Vector2 mousePosition_;
    mutable std::unordered_set<const Element*> alive_;
    mutable uint64_t aliveStamp_ = ~0ull;
    EventSystem* previous_ = nullptr;
};

// The first element from `e` up whose enabled components implement I (null when none).
template <class I>
Element* GetEventHandler(Element* e);

// Calls `f` on every enabled component of `e` implementing I; returns whether there was one.
template <class I, class F>
bool ExecuteOn(Element* e, F&& f);

}  // namespace engine::gui

#include "engine/scene/Element.h"

namespace engine::gui {

template <class I>
Element* GetEventHandler(Element* e) {
    for (; e; e = e->Parent()) {
        if (!e->ActiveInHierarchy()) continue;
        for (const auto& c : e->Components())
            if (!c->IsDestroyed() && c->Enabled() && dynamic_cast<I*>(c.get())) return e;
    }
    return nullptr;
}

template <class I, class F>
bool ExecuteOn(Element* e, F&& f) {
    if (!e || !e->ActiveInHierarchy()) return false;
    std::vector<std::pair<Component*, I*>> targets;
    for (const auto& c : e->Components())
        if (!c->IsDestroyed() && c->Enabled())
            if (auto* h = dynamic_cast<I*>(c.get())) targets.emplace_back(c.get(), h);
    for (auto& [c, h] : targets)
        if (!c->IsDestroyed()) f(*h);  // an earlier handler may have destroyed it
    return !targets.empty();
}

}  // namespace engine::gui
