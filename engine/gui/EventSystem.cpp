/*
 * Turns input into calls on handler components: the pointer methods hit-test the roots, walk up
 * from the hit to find a handler, and call it with that pointer's event data. A press has to come
 * first, because PointerDown fills in the press and drag targets that PointerMove reads and
 * PointerUp clears. This state is kept per id in pointers_, while the focus, the last press and
 * the set of living elements are shared by all pointers. Handlers can remove elements at any
 * moment, so GetPointer and Selected filter stored ones through Alive. The click, drag and typing
 * helpers at the end drive the same methods and report the outcome as an InputResult.
 */
#include "engine/gui/EventSystem.h"

#include "engine/gui/Graphic.h"
#include "engine/gui/Selectable.h"
#include "engine/scene/SceneWalk.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine::gui {
namespace {

std::string Describe(const Element* e) { return e ? "\"" + e->HierarchyPath() + "\"" : "nothing"; }

// One decimal is enough for messages: (12.34, 5) becomes "(12.3, 5.0)". snprintf cuts text that
// does not fit instead of writing past buf.
std::string Point(Vector2 p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", p.x, p.y);
    return buf;
}

// Topmost hit under e (children after their parent, later siblings on top).
Element* HitIn(Element* e, Vector2 p) {
    // Returning here prunes the whole subtree, so a child of an inactive element is never tested.
    if (!e->ActiveSelf() || e->IsDestroyed()) return nullptr;
    if (auto* g = e->GetComponent<CanvasGroup>(); g && g->Enabled() && !g->blocksRaycasts) return nullptr;
    bool insideOwnMask = true;
    if (auto* mask = e->GetComponent<RectMask>(); mask && mask->Enabled()) {
        Rect r = e->LocalRect();
        // The point is compared in the element's own space, and points exactly on an edge count as
        // inside.
        Vector2 l = e->WorldToLocal(p);
        insideOwnMask = l.x >= r.xMin() && l.x <= r.xMax() && l.y >= r.yMin() && l.y <= r.yMax();
    }
    // The element's own mask shields only its children; its own graphics are still tested below.
    // The loop counts down so that the last sibling wins, and "i-- > 0" ends cleanly at zero with
    // an unsigned index, also when there are no children.
    if (insideOwnMask)
        for (size_t i = e->ChildCount(); i-- > 0;)
            if (Element* child = e->GetChild(i))
                if (Element* hit = HitIn(child, p)) return hit;
    for (const auto& c : e->Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || g->IsDestroyed() || !g->Enabled() || !g->raycastTarget()) continue;
        if (g->Raycast(p)) return e;
    }
    return nullptr;
}

// Collects in tree order, parent before children and earlier siblings first, which RaycastAll then
// reverses. It must prune on the same conditions as HitIn, or the two would disagree about what
// can be hit.
void HitAll(Element* e, Vector2 p, std::vector<Element*>& out) {
    if (!e->ActiveSelf() || e->IsDestroyed()) return;
    if (auto* g = e->GetComponent<CanvasGroup>(); g && g->Enabled() && !g->blocksRaycasts) return;
    for (const auto& c : e->Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || g->IsDestroyed() || !g->Enabled() || !g->raycastTarget()) continue;
        // The descent does not stop at masks as HitIn does, so each hit graphic is checked against
        // the masks above it here.
        if (g->Raycast(p) && InsideMasks(e, p)) {
            out.push_back(e);
            // One entry per element is enough, even when several of its graphics contain the
            // point.
            break;
        }
    }
    for (size_t i = 0; i < e->ChildCount(); ++i)
        if (Element* child = e->GetChild(i)) HitAll(child, p, out);
}

// Inactive elements are collected too: being alive means being in a tree, not being visible.
void CollectAlive(const Element* e, std::unordered_set<const Element*>& out) {
    out.insert(e);
    for (size_t i = 0; i < e->ChildCount(); ++i)
        if (const Element* c = e->GetChild(i)) CollectAlive(c, out);
}

// Looks at this element only, not its parents, so callers pass the handler they have already
// found.
Selectable* InteractiveOn(Element* e) { return e ? e->GetComponent<Selectable>() : nullptr; }

// Handlers may destroy elements (a close button destroys its page). While input is dispatched the
// scene keeps the memory of destroyed elements, so the dispatch can finish safely and then sees
// them as destroyed.
struct DispatchGuard {
    SceneWalkGuard walk;
};

}  // namespace

namespace {
EventSystem* gCurrent = nullptr;
}

EventSystem::EventSystem(RootsProvider roots, const CanvasScaler* scaler, Clock clock)
    : roots_(std::move(roots)), scaler_(scaler), clock_(std::move(clock)) {
    // Remembers the system that was current before, so that destroying this one while it is
    // current brings the earlier one back.
    previous_ = gCurrent;
    gCurrent = this;
}

EventSystem::~EventSystem() {
    if (gCurrent == this) gCurrent = previous_;
}

EventSystem* EventSystem::Current() { return gCurrent; }

// Without a clock the time stays at 0, so repeated presses on one element all fall within
// doubleClickTime.
double EventSystem::Now() const { return clock_ ? clock_() : 0.0; }

bool EventSystem::Alive(const Element* e) const {
    if (!e) return false;
    // Walking every tree is costly, so the set is rebuilt only when the element change count has
    // moved since the last build. Lookups in between are a single hash probe.
    if (aliveStamp_ != Element::ChangeCount()) {
        alive_.clear();
        for (Element* r : roots_()) if (r) CollectAlive(r, alive_);
        aliveStamp_ = Element::ChangeCount();
    }
    // The set is searched by address first, and e is dereferenced only once it is found. Swapping
    // the two tests would read through a pointer whose element may be gone.
    return alive_.count(e) != 0 && !e->IsDestroyed();
}

Element* EventSystem::Raycast(Vector2 p) const {
    auto roots = roots_();
    // The last root is tried first, so the roots provider has to return them in drawing order with
    // the topmost at the end.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (*it)
            if (Element* hit = HitIn(*it, p)) return hit;
    return nullptr;
}

std::vector<Element*> EventSystem::RaycastAll(Vector2 p) const {
    std::vector<Element*> out;
    for (Element* r : roots_()) if (r) HitAll(r, p, out);
    // If A has children B and C and all three are hit, HitAll gives A, B, C and the reversal gives
    // C, B, A. The first entry is then the element Raycast returns.
    std::reverse(out.begin(), out.end());
    return out;
}

EventSystem::Pointer& EventSystem::GetPointer(int64_t id) {
    // Creates the entry on first use. References into a std::map stay valid when other entries are
    // added, so a handler that brings in another pointer does not disturb the caller's reference.
    auto& p = pointers_[id];
    p.data.pointerId = id;
    // forget elements that are gone
    auto check = [this](Element*& e) { if (e && !Alive(e)) e = nullptr; };
    check(p.data.pointerEnter);
    check(p.data.pointerPress);
    check(p.data.rawPointerPress);
    check(p.data.pointerDrag);
    return p;
}

void EventSystem::UpdateHover(Pointer& p, Element* hit) {
    Element* old = p.data.pointerEnter;
    // Moving about within one element sends nothing; enter and exit fire only when the topmost hit
    // changes.
    if (old == hit) return;
    std::vector<Element*> oldChain, newChain;
    for (Element* e = old; e; e = e->Parent()) oldChain.push_back(e);
    for (Element* e = hit; e; e = e->Parent()) newChain.push_back(e);
    // Only elements that are not shared by both chains are told. Going from Page/A to Page/B, A
    // gets the exit and B the enter, while Page gets neither. Exits run from the deepest element
    // up, enters from the top down.
    for (Element* e : oldChain)
        if (std::find(newChain.begin(), newChain.end(), e) == newChain.end())
            ExecuteOn<IPointerExitHandler>(e, [&](IPointerExitHandler& h) { h.OnPointerExit(p.data); });
    // Set between the two loops, so exit handlers still see the old element in the event data and
    // enter handlers see the new one.
    p.data.pointerEnter = hit;
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
        if (std::find(oldChain.begin(), oldChain.end(), *it) == oldChain.end())
            ExecuteOn<IPointerEnterHandler>(*it, [&](IPointerEnterHandler& h) { h.OnPointerEnter(p.data); });
}

void EventSystem::PointerDown(int64_t id, Vector2 pos, PointerButton button) {
    DispatchGuard guard;
    Pointer& p = GetPointer(id);
    auto& d = p.data;
    d.button = button;
    d.delta = pos - d.position;
    d.position = pos;
    d.pressPosition = pos;
    d.eligibleForClick = true;
    // Set again on every press; while it is false PointerMove starts a drag without testing the
    // distance.
    d.useDragThreshold = true;
    d.dragging = false;
    p.down = true;
    Element* hit = Raycast(pos);
    UpdateHover(p, hit);

    // a press elsewhere takes the focus away from the focused element
    Element* selectHandler = GetEventHandler<ISelectHandler>(hit);
    // This only clears the focus, also when the press hits nothing. Giving focus to the pressed
    // element is left to its handlers. Pressing the element that already has the focus leaves it
    // untouched.
    if (selectHandler != Selected()) SetSelected(nullptr);

    // the press goes to the first element up from the hit that handles it (else the click handler);
    // the click count is known before the handler runs (double clicks select words and the like)
    Element* downHandler = GetEventHandler<IPointerDownHandler>(hit);
    Element* pressed = downHandler ? downHandler : GetEventHandler<IPointerClickHandler>(hit);
    double now = Now();
    // counted across pointers: every tap of a finger is a new pointer
    if (pressed && pressed == lastPress_ && now - lastPressTime_ < doubleClickTime) ++lastClickCount_;
    else lastClickCount_ = 1;
    d.clickCount = lastClickCount_;
    lastPress_ = pressed;
    lastPressTime_ = now;
    d.clickTime = now;
    d.pointerPress = pressed;
    if (downHandler) ExecuteOn<IPointerDownHandler>(downHandler, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    // The down handler may have removed its own element. Forgetting it here means no up or click
    // is sent to it later.
    if (d.pointerPress && !Alive(d.pointerPress)) d.pointerPress = nullptr;
    d.rawPointerPress = hit;
    // Looked up after the down handler has run, so changes it made to the tree or to active states
    // are taken into account. It may be a different element from the pressed one, such as a
    // parent.
    d.pointerDrag = GetEventHandler<IDragHandler>(hit);
    if (d.pointerDrag)
        ExecuteOn<IInitializePotentialDragHandler>(d.pointerDrag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

void EventSystem::PointerMove(int64_t id, Vector2 pos) {
    DispatchGuard guard;
    Pointer& p = GetPointer(id);
    auto& d = p.data;
    d.delta = pos - d.position;
    d.position = pos;
    // The mouse hovers with no button held; any other pointer updates the hover only while it is
    // down.
    if (id == -1 || p.down) UpdateHover(p, Raycast(pos));
    if (!p.down || !d.pointerDrag) return;
    if (!d.dragging) {
        float moved = (pos - d.pressPosition).Length();
        // The distance is taken from the press position, not the last move, so slow movement adds
        // up. With a threshold of 10, a press at (0, 0) moved to (6, 8) is exactly 10 away and
        // starts the drag.
        if (!d.useDragThreshold || moved >= dragThreshold) {
            ExecuteOn<IBeginDragHandler>(d.pointerDrag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
            // Set after the begin handlers, which therefore still see dragging as false. The same
            // move then goes on to deliver the first OnDrag below.
            d.dragging = true;
        }
    }
    if (d.dragging) {
        // When another element takes over the drag, the pressed one gets its up call now and can
        // no longer click. After the first pass pointerPress is null, so the up is not repeated.
        // An element that handles both keeps its press and may still click on release.
        if (d.pointerPress != d.pointerDrag) {
            if (d.pointerPress) ExecuteOn<IPointerUpHandler>(d.pointerPress, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
            d.eligibleForClick = false;
            d.pointerPress = nullptr;
            d.rawPointerPress = nullptr;
        }
        // The begin or up handlers above may have destroyed the drag target.
        if (d.pointerDrag && Alive(d.pointerDrag))
            ExecuteOn<IDragHandler>(d.pointerDrag, [&](IDragHandler& h) { h.OnDrag(d); });
    }
}

Element* EventSystem::PointerUp(int64_t id, Vector2 pos, PointerButton button) {
    DispatchGuard guard;
    Pointer& p = GetPointer(id);
    auto& d = p.data;
    d.button = button;
    d.delta = pos - d.position;
    d.position = pos;
    Element* clicked = nullptr;
    Element* hit = Raycast(pos);
    // The up call goes to the pressed element even when the release is somewhere else, so it can
    // leave its pressed state.
    if (d.pointerPress) ExecuteOn<IPointerUpHandler>(d.pointerPress, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    Element* clickHandler = GetEventHandler<IPointerClickHandler>(hit);
    // A click needs the release to lead to the same element as the press. Sliding off a button
    // before letting go gives it an up but no click. Alive is asked again because the up handler
    // has just run.
    if (d.pointerPress && Alive(d.pointerPress) && d.pointerPress == clickHandler && d.eligibleForClick) {
        if (ExecuteOn<IPointerClickHandler>(d.pointerPress, [&](IPointerClickHandler& h) { h.OnPointerClick(d); })) clicked = d.pointerPress;
    }
    if (d.pointerDrag && d.dragging && Alive(d.pointerDrag))
        ExecuteOn<IEndDragHandler>(d.pointerDrag, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    // Cleared only after the click and end-drag handlers, which still read these fields from the
    // event data.
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    d.pointerDrag = nullptr;
    d.dragging = false;
    d.eligibleForClick = false;
    p.down = false;
    if (id != -1) {
        UpdateHover(p, nullptr);  // a finger leaves when it lifts
        // Nothing may use p or d after this, as both refer into the erased entry.
        pointers_.erase(id);
    } else {
        UpdateHover(p, hit);
    }
    return clicked;
}

bool EventSystem::AnyPointerDown() const {
    for (auto& [id, p] : pointers_)
        if (p.down) return true;
    return false;
}

void EventSystem::Scroll(Vector2 pos, Vector2 delta) {
    DispatchGuard guard;
    Element* hit = Raycast(pos);
    Element* handler = GetEventHandler<IScrollHandler>(hit);
    if (!handler) return;
    // Uses event data of its own, so scrolling does not disturb a press or drag in progress.
    PointerEventData d;
    d.position = pos;
    d.scrollDelta = delta;
    d.pointerEnter = hit;
    ExecuteOn<IScrollHandler>(handler, [&](IScrollHandler& h) { h.OnScroll(d); });
}

// ---------------------------------------------------------------- keyboard and focus

Element* EventSystem::Selected() const {
    // A dead element is reported as no focus, but selected_ itself is left unchanged because this
    // method is const.
    if (selected_ && !Alive(selected_)) return nullptr;
    return selected_;
}

void EventSystem::SetSelected(Element* e) {
    DispatchGuard guard;
    Element* old = Selected();
    if (old == e) return;
    // Assigned before the deselect handlers run, so that a handler asking for the focus, or
    // setting it again, works with the new state.
    selected_ = e;
    if (old) {
        // also when the old one is being deactivated (it gives up the focus on its way out)
        std::vector<IDeselectHandler*> handlers;
        // Gathered before any is called, because a handler may change the component list being
        // walked.
        for (const auto& c : old->Components())
            if (!c->IsDestroyed())
                if (auto* h = dynamic_cast<IDeselectHandler*>(c.get())) handlers.push_back(h);
        for (auto* h : handlers) h->OnDeselect();
    }
    // A deselect handler may have moved the focus elsewhere in the meantime; e is then not told
    // that it was selected.
    if (e && selected_ == e) ExecuteOn<ISelectHandler>(e, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::KeyDown(int32_t key, uint16_t mods) {
    DispatchGuard guard;
    // Goes only to components on the focused element itself; keys are not passed up to its
    // parents.
    if (Element* e = Selected()) ExecuteOn<IKeyboardHandler>(e, [&](IKeyboardHandler& h) { h.OnKeyDown(key, mods); });
}

void EventSystem::TextInput(std::string_view utf8) {
    DispatchGuard guard;
    if (Element* e = Selected()) ExecuteOn<IKeyboardHandler>(e, [&](IKeyboardHandler& h) { h.OnTextInput(utf8); });
}

// Carries text still being composed by an input method, which arrives as TextInput only once it is
// committed.
void EventSystem::TextEditing(std::string_view utf8, int cursor) {
    DispatchGuard guard;
    if (Element* e = Selected()) ExecuteOn<IKeyboardHandler>(e, [&](IKeyboardHandler& h) { h.OnTextEditing(utf8, cursor); });
}

// ---------------------------------------------------------------- SDL

bool EventSystem::HandleSdlEvent(const SDL_Event& ev) {
    // Without a scaler, screen and canvas coordinates are taken to be the same.
    auto toCanvas = [this](float x, float y) { return scaler_ ? scaler_->ScreenToCanvas({x, y}) : Vector2{x, y}; };
    auto buttonOf = [](uint8_t b) {
        // Buttons other than right and middle, including the extra side buttons, are treated as
        // left.
        return b == SDL_BUTTON_RIGHT ? PointerButton::Right : b == SDL_BUTTON_MIDDLE ? PointerButton::Middle : PointerButton::Left;
    };
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.which == SDL_TOUCH_MOUSEID) return false;  // the finger events carry it
            mousePosition_ = toCanvas(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            PointerDown(-1, mousePosition_, buttonOf(ev.button.button));
            return true;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which == SDL_TOUCH_MOUSEID) return false;
            mousePosition_ = toCanvas(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            PointerUp(-1, mousePosition_, buttonOf(ev.button.button));
            return true;
        case SDL_MOUSEMOTION:
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return false;
            mousePosition_ = toCanvas(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
            PointerMove(-1, mousePosition_);
            return true;
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.which == SDL_TOUCH_MOUSEID) return false;
            // SDL reports flipped values when the system uses natural scrolling; the sign turns
            // them back, so handlers see one direction.
            float sign = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // The scroll lands where the last mouse event left the pointer.
            Scroll(mousePosition_, {static_cast<float>(ev.wheel.x) * sign, static_cast<float>(ev.wheel.y) * sign});
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            Vector2 screen = scaler_ ? scaler_->ScreenSize() : Vector2{1, 1};
            // Finger coordinates are fractions of the window, so they are scaled to the screen
            // size first: x 0.5 on a screen 1080 wide becomes 540. Only then does the canvas
            // conversion apply.
            Vector2 p = toCanvas(ev.tfinger.x * screen.x, ev.tfinger.y * screen.y);
            auto id = static_cast<int64_t>(ev.tfinger.fingerId);
            if (id == -1) id = -2;  // keep the mouse's id free
            if (ev.type == SDL_FINGERDOWN) PointerDown(id, p);
            else if (ev.type == SDL_FINGERMOTION) PointerMove(id, p);
            else PointerUp(id, p);
            return true;
        }
        case SDL_KEYDOWN:
            // The event counts as handled even when nothing has the focus.
            KeyDown(ev.key.keysym.sym, ev.key.keysym.mod);
            return true;
        case SDL_TEXTINPUT:
            TextInput(ev.text.text);
            return true;
        case SDL_TEXTEDITING:
            TextEditing(ev.edit.text, ev.edit.start);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------- tests and the bot

Element* EventSystem::FindByPath(std::string_view path) const {
    auto roots = roots_();
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    // "Page/child/Btn" splits into the root name "Page" and the rest "child/Btn", which is
    // searched below that root.
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    for (Element* r : roots) {
        if (!r || r->Name() != first) continue;
        // Several roots may share a name, so a failed search goes on to the next one.
        if (Element* e = r->Find(rest)) return e;
    }
    return nullptr;
}

InputResult EventSystem::ClickElement(std::string_view path) {
    Element* e = FindByPath(path);
    if (!e) return {false, "no element \"" + std::string(path) + "\"", nullptr};
    return ClickElement(e);
}

InputResult EventSystem::ClickElement(Element* e) {
    if (!e || !Alive(e)) return {false, "no such element", nullptr};
    if (!e->ActiveInHierarchy()) return {false, Describe(e) + " is inactive", e};
    Element* handler = GetEventHandler<IPointerClickHandler>(e);
    // A click on a label inside a button is judged by the button, since that is where the handler
    // sits.
    if (auto* s = InteractiveOn(handler ? handler : e); s && !s->IsInteractable())
        return {false, Describe(s->element()) + " is not interactable", e};
    // the visible part of the element: its rect cut by the masks above it
    Rect visible = e->WorldRect();
    // Aiming at the middle of what is left keeps the click on the visible part. An element
    // spanning x 0 to 100 under a mask spanning 60 to 200 is clicked at x 80.
    for (const Element* a = e->Parent(); a; a = a->Parent())
        if (auto* m = a->GetComponent<RectMask>(); m && m->Enabled()) visible = Rect::Intersect(visible, a->WorldRect());
    if (visible.width <= 0 || visible.height <= 0) return {false, Describe(e) + " is hidden by a mask", e};
    Vector2 at = visible.center();
    Element* hit = Raycast(at);
    if (!hit) return {false, "nothing takes pointer input on " + Describe(e) + " at " + Point(at), e};
    // A hit on a child, or on another element that leads to the same click handler, still counts
    // as reaching e. Anything else on top is reported as covering it.
    if (!hit->IsChildOf(e) && GetEventHandler<IPointerClickHandler>(hit) != handler)
        return {false, Describe(e) + " is covered by " + Describe(hit) + " at " + Point(at), e};
    InputResult r = ClickAt(at);
    // Tests for a prefix of the message built in ClickAt, so the two texts have to change
    // together. The new reason names the element the caller asked for instead of a point.
    if (!r.ok && r.reason.rfind("nothing to click", 0) == 0) r.reason = "nothing handles a click on " + Describe(e);
    return r;
}

InputResult EventSystem::ClickAt(Vector2 p) {
    // Spans the whole press and release, because hit and handler are read again after both.
    DispatchGuard guard;
    Element* hit = Raycast(p);
    Element* handler = GetEventHandler<IPointerClickHandler>(hit);
    if (!handler) {
        // still press and release: down/up handlers (a scratch surface, a focus change) react
        PointerDown(kBotPointer, p);
        PointerUp(kBotPointer, p);
        return {false, "nothing to click at " + Point(p) + (hit ? " (on " + Describe(hit) + ")" : ""), hit};
    }
    if (auto* s = InteractiveOn(handler); s && !s->IsInteractable()) {
        // Returns before pressing, so a disabled control receives no events and the focus stays as
        // it was.
        return {false, Describe(handler) + " is not interactable", handler};
    }
    PointerDown(kBotPointer, p);
    Element* clicked = PointerUp(kBotPointer, p);
    if (!clicked) return {false, "the click at " + Point(p) + " was not taken", Alive(handler) ? handler : nullptr};
    // the click may have destroyed what it clicked (a close button)
    return {true, "", Alive(clicked) ? clicked : nullptr};
}

InputResult EventSystem::Drag(Vector2 from, Vector2 to, int steps) {
    DispatchGuard guard;
    // At least one move is made, which also keeps the division below from dividing by zero.
    steps = std::max(1, steps);
    Element* hit = Raycast(from);
    Element* handler = GetEventHandler<IDragHandler>(hit);
    PointerDown(kBotPointer, from);
    // Starts at 1 because the press already covers the start point, and ends exactly at the
    // target. Going 200 units in 10 steps moves 20 each time, so the first step already passes a
    // threshold of 10.
    for (int i = 1; i <= steps; ++i) PointerMove(kBotPointer, Vector2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(steps)));
    // Has to be read before PointerUp, which resets the flag and erases the bot's entry.
    bool dragged = pointers_[kBotPointer].data.dragging;
    PointerUp(kBotPointer, to);
    // Reported only after the gesture has been played, so press and release handlers react even
    // where nothing can be dragged.
    if (!handler) return {false, "nothing to drag at " + Point(from) + (hit ? " (on " + Describe(hit) + ")" : ""), hit};
    if (!dragged) return {false, "the drag from " + Point(from) + " stayed below the drag threshold", handler};
    return {true, "", handler};
}

InputResult EventSystem::TypeText(std::string_view utf8) {
    Element* e = Selected();
    if (!e) return {false, "no input field has the focus", nullptr};
    if (!GetEventHandler<IKeyboardHandler>(e)) return {false, Describe(e) + " takes no text", e};
    if (auto* s = InteractiveOn(e); s && !s->IsInteractable()) return {false, Describe(e) + " is not interactable", e};
    // The text arrives in one piece and without key events, so OnKeyDown is not called for it.
    TextInput(utf8);
    return {true, "", e};
}

}  // namespace engine::gui
