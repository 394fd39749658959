/*
 * Folds pointer, selection and interactable flags into one state and fades a graphic's tint to
 * match; the button, toggle and slider build on that and check IsInteractable before acting on
 * input. Toggles and their group hold pointers to each other, which both sides undo on
 * destruction. A slider drives its fill and handle from a single value. The Set methods store the
 * value and refresh the visuals before raising the control's own events, so listeners see the
 * finished state. A JSON reader for the colour block closes the code.
 */
#include "engine/gui/Selectable.h"

#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/gui/Image.h"

#include <algorithm>
#include <cmath>

namespace engine::gui {
namespace {
// Unscaled time, so fades run on when the game's time is slowed or stopped. Without an App the
// step is 0.
float UnscaledDelta() {
    App* app = App::Current();
    return app ? static_cast<float>(app->GetTime().unscaledDeltaTime) : 0.0f;
}
}  // namespace

// ---------------------------------------------------------------- Selectable

const meta::TypeInfo& Selectable::StaticType() {
    static const auto type = meta::TypeInfo::Make<Selectable, Component>("Selectable")
        .Accessor<Selectable>("interactable", [](Selectable& s) { return s.interactable(); }, [](Selectable& s, bool v) { s.SetInteractable(v); })
        .Field("transition", &Selectable::transition)
        .Field("targetGraphic", &Selectable::targetGraphic)
        .Field("colors", &Selectable::colors);
    return type;
}

void Selectable::SetInteractable(bool v) {
    if (interactable_ == v) return;
    interactable_ = v;
    // Drops a press in progress, so the control does not look pressed when it becomes interactable
    // again.
    if (!v) pointerDown_ = false;
    ApplyState(false);
}

bool Selectable::IsInteractable() const { return interactable_ && CanvasGroup::InteractableAt(element()); }

SelectionState Selectable::CurrentState() const {
    // The order of these tests is the priority: a control both selected and under the pointer
    // shows as Selected, and a press hides both.
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Color Selectable::TargetTint() const {
    Color c;
    switch (CurrentState()) {
        case SelectionState::Normal: c = colors.normalColor; break;
        case SelectionState::Highlighted: c = colors.highlightedColor; break;
        case SelectionState::Pressed: c = colors.pressedColor; break;
        case SelectionState::Selected: c = colors.selectedColor; break;
        case SelectionState::Disabled: c = colors.disabledColor; break;
    }
    float m = colors.colorMultiplier;
    // Each channel is capped, alpha included: 0.8 with a multiplier of 1.5 would be 1.2 and
    // becomes 1.
    return {std::min(1.0f, c.r * m), std::min(1.0f, c.g * m), std::min(1.0f, c.b * m), std::min(1.0f, c.a * m)};
}

void Selectable::ApplyState(bool instant) {
    // Recorded before the early return, or Update would take the same change for a new one in
    // every frame.
    lastState_ = CurrentState();
    lastInteractable_ = IsInteractable();
    if (!targetGraphic || transition != Transition::ColorTint) return;
    Color to = TargetTint();
    if (instant || colors.fadeDuration <= 0) {
        targetGraphic->SetTint(to);
        fadeLength_ = 0;
        return;
    }
    // Starts at the tint shown now, so a change in the middle of a fade goes on without a jump.
    fadeFrom_ = targetGraphic->Tint();
    fadeTo_ = to;
    fadeTime_ = 0;
    fadeLength_ = colors.fadeDuration;
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() { ApplyState(true); }

void Selectable::OnDisable() {
    // Clears these so that enabling the control again does not bring back an old press, hover or
    // selection.
    pointerDown_ = pointerInside_ = hasSelection_ = false;
    if (targetGraphic && transition == Transition::ColorTint) targetGraphic->SetTint(Color::White());
}

void Selectable::Update() {
    // Polls, because a canvas group can change the outcome without calling into this class.
    if (CurrentState() != lastState_ || IsInteractable() != lastInteractable_) ApplyState(false);
    if (fadeLength_ > 0 && targetGraphic) {
        fadeTime_ += UnscaledDelta();
        // After 0.05 s of a 0.1 s fade t is 0.5. Reaching 1 sets fadeLength_ to 0, which marks the
        // fade as finished.
        float t = std::clamp(fadeTime_ / fadeLength_, 0.0f, 1.0f);
        targetGraphic->SetTint(Color::Lerp(fadeFrom_, fadeTo_, t));
        if (t >= 1) fadeLength_ = 0;
    }
}

void Selectable::OnPointerDown(PointerEventData& d) {
    if (d.button != PointerButton::Left) return;
    if (IsInteractable()) pointerDown_ = true;
    ApplyState(false);
}
void Selectable::OnPointerUp(PointerEventData& d) {
    if (d.button != PointerButton::Left) return;
    // Cleared even if the control stopped being interactable meanwhile, so a press cannot stick.
    pointerDown_ = false;
    ApplyState(false);
}
void Selectable::OnPointerEnter(PointerEventData&) { pointerInside_ = true; ApplyState(false); }
void Selectable::OnPointerExit(PointerEventData&) { pointerInside_ = false; ApplyState(false); }
void Selectable::OnSelect() { hasSelection_ = true; ApplyState(false); }
void Selectable::OnDeselect() { hasSelection_ = false; ApplyState(false); }

// ---------------------------------------------------------------- Button

const meta::TypeInfo& Button::StaticType() {
    static const auto type = meta::TypeInfo::Make<Button, Selectable>("Button")
        .Field("onClickTarget", &Button::onClickTarget)
        .Field("onClickMethod", &Button::onClickMethod)
        .Method("Press", &Button::Press);
    return type;
}

// Looks the name up again on each call and returns the first instance method of an accepted shape,
// or null. Press invokes the result with an empty argument list.
const meta::MethodInfo* Button::WiredMethod() const {
    if (!onClickTarget || onClickMethod.empty()) return nullptr;
    for (const meta::MethodInfo* m : onClickTarget->Type().FindMethods(onClickMethod))
        if (!m->isStatic && (m->shape == meta::MethodShape::Action || m->shape == meta::MethodShape::Func ||
                             m->shape == meta::MethodShape::ParamsAction))
            return m;
    return nullptr;
}

void Button::Start() {
    // Reports a wrong method name at start, without waiting for the first click.
    if (onClickTarget && !onClickMethod.empty() && !WiredMethod())
        log::Error("Button {}: {} has no method {} to call on click", element()->HierarchyPath(), onClickTarget->Type().Name(), onClickMethod);
}

void Button::Press() {
    // Press is also reachable from code and by name, so these checks sit here and not in
    // OnPointerClick.
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    // Code listeners run before the wired method and may destroy the button, hence the test before
    // its members are used again.
    onClick.Invoke();
    if (IsDestroyed()) return;  // a listener closed the page
    if (const meta::MethodInfo* m = WiredMethod()) {
        if (!onClickTarget->IsDestroyed()) m->invoke(onClickTarget, {});
    } else if (onClickTarget && !onClickMethod.empty()) {
        log::Error("Button {}: {} has no method {} to call on click", element()->HierarchyPath(), onClickTarget->Type().Name(), onClickMethod);
    }
}

void Button::OnPointerClick(PointerEventData& d) {
    if (d.button != PointerButton::Left) return;
    Press();
}

// ---------------------------------------------------------------- Toggle

const meta::TypeInfo& Toggle::StaticType() {
    static const auto type = meta::TypeInfo::Make<Toggle, Selectable>("Toggle")
        .Accessor<Toggle>("isOn", [](Toggle& t) { return t.isOn(); }, [](Toggle& t, bool v) { t.SetIsOn(v); })
        .Accessor<Toggle>("group", [](Toggle& t) { return t.group(); }, [](Toggle& t, ToggleGroup* g) { t.SetGroup(g); })
        .Field("graphic", &Toggle::graphic)
        .Field("onValueChangedCalls", &Toggle::onValueChangedCalls);
    return type;
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

// The group keeps two lists: toggles_ holds those registered to take part, members_ those whose
// group_ points to it. The toggle leaves both, so that neither keeps a dangling pointer.
Toggle::~Toggle() {
    if (registeredIn_) registeredIn_->UnregisterToggle(this);
    if (group_) std::erase(group_->members_, this);
}

void Toggle::SetGroup(ToggleGroup* g) {
    if (group_ == g) return;
    // Leaves the old group while registeredIn_ and group_ still point to it. An inactive toggle
    // joins just members_ and is registered by OnEnable later; an active one that is on switches
    // off the others in its new group.
    if (registeredIn_) registeredIn_->UnregisterToggle(this);
    registeredIn_ = nullptr;
    if (group_) std::erase(group_->members_, this);
    group_ = g;
    if (group_) group_->members_.push_back(this);
    if (group_ && IsActiveAndEnabled()) {
        group_->RegisterToggle(this);
        registeredIn_ = group_;
        if (isOn_) group_->NotifyToggleOn(this);
    }
}

void Toggle::Set(bool on, bool notify) {
    if (isOn_ == on) {
        ShowCheck();
        return;
    }
    isOn_ = on;
    if (group_ && registeredIn_ == group_ && group_->IsActiveAndEnabled() && IsActiveAndEnabled()) {
        // isOn_ is already false when the group is asked, so AnyTogglesOn counts the others. With
        // A on and B off, switching A off finds none on, and without allowSwitchOff A is put back
        // on.
        if (isOn_ || (!group_->AnyTogglesOn() && !group_->allowSwitchOff)) {
            isOn_ = true;
            group_->NotifyToggleOn(this, notify);
        }
    }
    ShowCheck();
    // isOn_ differs from on when the group refused the switch, or when another toggle's listener
    // changed this one meanwhile; then no event is raised.
    if (notify && isOn_ == on) {
        onValueChanged.Invoke(isOn_);
        onValueChangedCalls.Invoke(isOn_);
    }
}

void Toggle::ShowCheck() {
    if (!graphic) return;
    Color t = graphic->Tint();
    // Changes the alpha and keeps the tint's colour, so the mark is hidden without disabling its
    // element.
    t.a = isOn_ ? 1.0f : 0.0f;
    graphic->SetTint(t);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (group_ && registeredIn_ != group_) {
        group_->RegisterToggle(this);
        registeredIn_ = group_;
    }
    ShowCheck();
}

void Toggle::OnDisable() {
    // A disabled toggle stops counting in the group, but group_ stays set, so OnEnable can
    // register it again.
    if (registeredIn_) registeredIn_->UnregisterToggle(this);
    registeredIn_ = nullptr;
    Selectable::OnDisable();
}

void Toggle::Start() { ShowCheck(); }

void Toggle::OnPointerClick(PointerEventData& d) {
    if (d.button != PointerButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

// ---------------------------------------------------------------- ToggleGroup

const meta::TypeInfo& ToggleGroup::StaticType() {
    static const auto type = meta::TypeInfo::Make<ToggleGroup, Component>("ToggleGroup").Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    return type;
}

void ToggleGroup::RegisterToggle(Toggle* t) {
    if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) { std::erase(toggles_, t); }

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](Toggle* t) { return t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (Toggle* t : toggles_)
        if (t->isOn()) out.push_back(t);
    return out;
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool notify) {
    // Loops over a copy, since listeners may register or unregister toggles meanwhile. isOn_ is
    // written directly because Set would ask the group again.
    auto copy = toggles_;
    for (Toggle* t : copy) {
        if (t == toggle || !t->isOn_) continue;
        t->isOn_ = false;
        t->ShowCheck();
        if (notify) {
            t->onValueChanged.Invoke(false);
            t->onValueChangedCalls.Invoke(false);
        }
    }
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    bool old = allowSwitchOff;
    // Lifted for the loop, or Set would put the last toggle back on. Afterwards the group may have
    // none on even if the restored flag forbids it.
    allowSwitchOff = true;
    auto copy = toggles_;
    for (Toggle* t : copy) t->Set(false, notify);
    allowSwitchOff = old;
}

// Settles the group by registration order. With none on where that is not allowed, the first
// toggle goes on without an event of its own; with several on, the first of them stays.
void ToggleGroup::EnsureValidState() {
    auto on = ActiveToggles();
    if (!allowSwitchOff && on.empty() && !toggles_.empty()) {
        toggles_.front()->isOn_ = true;
        toggles_.front()->ShowCheck();
        NotifyToggleOn(toggles_.front());
        return;
    }
    if (on.size() > 1) NotifyToggleOn(on.front());
}

ToggleGroup::~ToggleGroup() {
    // toggles may outlive their group (destroyed first, or never enabled)
    for (Toggle* t : members_) {
        // Cleared so that the destructor of a toggle or a later SetGroup does not reach for a
        // group that is gone.
        t->registeredIn_ = nullptr;
        t->group_ = nullptr;
    }
    for (Toggle* t : toggles_) t->registeredIn_ = nullptr;
}

// ---------------------------------------------------------------- Slider

const meta::TypeInfo& Slider::StaticType() {
    static const auto type = meta::TypeInfo::Make<Slider, Selectable>("Slider")
        .Accessor<Slider>("minValue", [](Slider& s) { return s.minValue(); }, [](Slider& s, float v) { s.SetMinValue(v); })
        .Accessor<Slider>("maxValue", [](Slider& s) { return s.maxValue(); }, [](Slider& s, float v) { s.SetMaxValue(v); })
        .Accessor<Slider>("wholeNumbers", [](Slider& s) { return s.wholeNumbers(); }, [](Slider& s, bool v) { s.SetWholeNumbers(v); })
        .Accessor<Slider>("value", [](Slider& s) { return s.value(); }, [](Slider& s, float v) { s.SetValue(v); })
        .Accessor<Slider>("direction", [](Slider& s) { return s.direction(); }, [](Slider& s, Direction d) { s.SetDirection(d); })
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Field("onValueChangedCalls", &Slider::onValueChangedCalls);
    return type;
}

float Slider::ClampValue(float v) const {
    // min_ may lie above max_, while std::clamp needs its bounds in order.
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (whole_) v = std::round(v);
    return v;
}

// Sets the present value again, so that it is clamped to the new range and listeners hear of it if
// it moved.
void Slider::SetMinValue(float v) { min_ = v; Set(value_, true); UpdateVisuals(); }
void Slider::SetMaxValue(float v) { max_ = v; Set(value_, true); UpdateVisuals(); }
void Slider::SetWholeNumbers(bool v) { whole_ = v; Set(value_, true); UpdateVisuals(); }
void Slider::SetDirection(Direction d) { direction_ = d; UpdateVisuals(); }
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

float Slider::normalizedValue() const {
    if (max_ == min_) return 0;
    // Works for a reversed range too: from 10 to 0, value 7.5 gives -2.5 / -10 = 0.25.
    float n = (value_ - min_) / (max_ - min_);
    return std::clamp(n, 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) { SetValue(min_ + (max_ - min_) * std::clamp(n, 0.0f, 1.0f)); }

void Slider::Set(float v, bool notify) {
    float next = ClampValue(v);
    // An unchanged value raises no event but still redraws, since the range around it may have
    // changed.
    if (next == value_) {
        UpdateVisuals();
        return;
    }
    value_ = next;
    UpdateVisuals();
    if (notify) {
        onValueChanged.Invoke(value_);
        onValueChangedCalls.Invoke(value_);
    }
}

void Slider::UpdateVisuals() {
    float n = normalizedValue();
    int axis = Axis();
    if (fillRect) {
        auto* img = fillRect->GetComponent<Image>();
        if (img && img->type() == Image::ImageType::Filled) {
            img->SetFillAmount(n);
        } else {
            Vector2 amin = fillRect->AnchorMin(), amax = fillRect->AnchorMax();
            // A reversed slider fills from the far end: at n 0.3 the fill spans 0.7 to 1 and the
            // handle sits at 0.7. The anchors of the other axis are kept.
            float lo = Reversed() ? 1 - n : 0, hi = Reversed() ? 1 : n;
            if (axis == 0) { amin.x = lo; amax.x = hi; }
            else { amin.y = lo; amax.y = hi; }
            fillRect->SetAnchors(amin, amax);
        }
    }
    if (handleRect) {
        Vector2 amin = handleRect->AnchorMin(), amax = handleRect->AnchorMax();
        float at = Reversed() ? 1 - n : n;
        if (axis == 0) { amin.x = amax.x = at; }
        else { amin.y = amax.y = at; }
        handleRect->SetAnchors(amin, amax);
    }
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Clamps without raising an event, unlike the setters.
    value_ = ClampValue(value_);
    UpdateVisuals();
}

// Measures along the handle's parent, else the fill's parent, else the own element. In an area 200
// wide with xMin -100 and no grab offset, local x 50 gives 150 / 200 = 0.75, or 0.25 when
// reversed; a range of 0 to 10 then gets 7.5 or 2.5.
void Slider::UpdateDrag(const PointerEventData& d) {
    Element* area = handleRect && handleRect->Parent() ? handleRect->Parent()
                  : fillRect && fillRect->Parent() ? fillRect->Parent() : element();
    Rect r = area->LocalRect();
    Vector2 local = area->WorldToLocal(d.position) - grabOffset_;
    int axis = Axis();
    float size = axis == 0 ? r.width : r.height;
    // An area without extent would divide by zero, so the value stays as it is.
    if (size <= 0) return;
    float n = ((axis == 0 ? local.x - r.xMin() : local.y - r.yMin())) / size;
    n = std::clamp(n, 0.0f, 1.0f);
    if (Reversed()) n = 1 - n;
    SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& d) {
    if (d.button != PointerButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    Selectable::OnPointerDown(d);
    grabOffset_ = {0, 0};
    if (handleRect) {
        Rect hr = handleRect->LocalRect();
        Vector2 lp = handleRect->WorldToLocal(d.position);
        if (hr.Contains(lp) && handleRect->Parent()) {
            // grabbing the handle keeps it under the finger instead of jumping to its centre
            Element* area = handleRect->Parent();
            Vector2 handleCentre = area->WorldToLocal(handleRect->LocalToWorld(hr.center()));
            // With the handle's centre at 40 and the press at 46 the offset is 6, so dragging to
            // 76 puts the centre at 70. The value does not change until a drag event arrives.
            grabOffset_ = area->WorldToLocal(d.position) - handleCentre;
            return;
        }
    }
    // A press off the handle moves the value there at once, with grabOffset_ at zero.
    UpdateDrag(d);
}

void Slider::OnDrag(PointerEventData& d) {
    if (d.button != PointerButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    UpdateDrag(d);
}

}  // namespace engine::gui

namespace engine::meta {
bool JsonValue<gui::ColorBlock>::Read(const nlohmann::json& j, gui::ColorBlock& out, std::string& err) {
    if (!j.is_object()) { err = "expected an object of colours, got " + std::string(j.type_name()); return false; }
    // Works on a copy, so that keys left out keep their present values and a failure leaves out
    // untouched.
    gui::ColorBlock b = out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        Color* c = k == "normalColor" ? &b.normalColor : k == "highlightedColor" ? &b.highlightedColor
                 : k == "pressedColor" ? &b.pressedColor : k == "selectedColor" ? &b.selectedColor
                 : k == "disabledColor" ? &b.disabledColor : nullptr;
        if (c) {
            if (!JsonValue<Color>::Read(it.value(), *c, err)) { err = k + ": " + err; return false; }
        } else if (k == "colorMultiplier" || k == "fadeDuration") {
            float& f = k == "colorMultiplier" ? b.colorMultiplier : b.fadeDuration;
            if (!JsonValue<float>::Read(it.value(), f, err)) { err = k + ": " + err; return false; }
        } else {
            // An unknown key fails the whole read, so a misspelt name is not silently passed over.
            err = "unknown key \"" + k + "\" in colors";
            return false;
        }
    }
    out = b;
    return true;
}
}  // namespace engine::meta
