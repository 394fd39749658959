#pragma once
// Interactive elements: an interactable flag and a colour-tint transition of a target graphic
// (normal, highlighted, pressed, selected, disabled), and on top of it buttons, toggles (with
// optional groups) and sliders.
#include "engine/gui/Event.h"
#include "engine/gui/EventData.h"
#include "engine/gui/Graphic.h"
#include "engine/scene/SceneEvent.h"

#include <string>
#include <vector>

namespace engine::gui {

struct ColorBlock {
    Color normalColor = Color::White();
    Color highlightedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
    Color pressedColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1};
    Color selectedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
    Color disabledColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
    bool operator==(const ColorBlock&) const = default;
};

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler,
                   public IPointerEnterHandler, public IPointerExitHandler,
                   public ISelectHandler, public IDeselectHandler {
public:
    // Table "Selectable": "interactable", "transition", "targetGraphic", "colors".
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    enum class Transition { None, ColorTint };

    bool interactable() const { return interactable_; }
    void SetInteractable(bool v);
    // The flag, and no canvas group above forbids interaction.
    bool IsInteractable() const;

    Transition transition = Transition::ColorTint;
    Graphic* targetGraphic = nullptr;  // the graphic on the same element when not set
    ColorBlock colors;

    SelectionState CurrentState() const;
    // The transition's colour once the fade has finished.
    Color TargetTint() const;

    void OnPointerDown(PointerEventData& d) override;
    void OnPointerUp(PointerEventData& d) override;
    void OnPointerEnter(PointerEventData& d) override;
    void OnPointerExit(PointerEventData& d) override;
    void OnSelect() override;
    void OnDeselect() override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void ApplyState(bool instant);

    bool interactable_ = true;
    bool pointerInside_ = false;
    bool pointerDown_ = false;
    bool hasSelection_ = false;

private:
    Color fadeFrom_ = Color::White();
    Color fadeTo_ = Color::White();
    float fadeTime_ = 0;
    float fadeLength_ = 0;
    SelectionState lastState_ = SelectionState::Normal;
    bool lastInteractable_ = true;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    // Table "Button": "onClickTarget" (a component, "path:TypeName" in scene files) and
    // "onClickMethod" (the name of one of its methods without arguments) wire a click in scene
    // data; the call runs after the listeners added in code.
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    Event<> onClick;
    Component* onClickTarget = nullptr;
    std::string onClickMethod;

    void OnPointerClick(PointerEventData& d) override;
    // What a click does, without the pointer (keyboard submit, tests).
    void Press();

protected:
    void Start() override;

private:
    const meta::MethodInfo* WiredMethod() const;
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
public:
    // Table "Toggle": "isOn", "group", "graphic", "onValueChangedCalls" (methods wired in scene data,
    // called after the listeners added in code; a method taking arguments receives [isOn]).
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    Graphic* graphic = nullptr;  // the check mark, shown while on
    Event<bool> onValueChanged;
    SceneEvent<bool> onValueChangedCalls;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    ToggleGroup* group() const { return group_; }
    void SetGroup(ToggleGroup* g);

    void OnPointerClick(PointerEventData& d) override;
    ~Toggle() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void ShowCheck();
    bool isOn_ = false;
    ToggleGroup* group_ = nullptr;
    ToggleGroup* registeredIn_ = nullptr;
};

class ToggleGroup : public Component {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    bool allowSwitchOff = false;

    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    void SetAllTogglesOff(bool notify = true);
    void NotifyToggleOn(Toggle* toggle, bool notify = true);
    void RegisterToggle(Toggle* t);
    void UnregisterToggle(Toggle* t);
    // At most one on; one on when switching off is not allowed.
    void EnsureValidState();
    ~ToggleGroup() override;

protected:
    void Start() override { EnsureValidState(); }

private:
    friend class Toggle;
    std::vector<Toggle*> toggles_;  // enabled toggles of the group
    std::vector<Toggle*> members_;  // every toggle naming the group (enabled or not)
};

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    // Table "Slider": "minValue", "maxValue", "wholeNumbers", "value", "direction", "fillRect",
    // "handleRect", "onValueChangedCalls" (methods wired in scene data, called after the listeners
    // added in code; a method taking arguments receives [value]).
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Element* fillRect = nullptr;
    Element* handleRect = nullptr;
    Event<float> onValueChanged;
    SceneEvent<float> onValueChangedCalls;

    float minValue() const { return min_; }
    void SetMinValue(float v);
    float maxValue() const { return max_; }
    void SetMaxValue(float v);
    bool wholeNumbers() const { return whole_; }
    void SetWholeNumbers(bool v);
    Direction direction() const { return direction_; }
    void SetDirection(Direction d);

    float value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float n);

    void OnPointerDown(PointerEventData& d) override;
    void OnDrag(PointerEventData& d) override;
    void OnInitializePotentialDrag(PointerEventData& d) override { d.useDragThreshold = false; }

protected:
    void OnEnable() override;

private:
    void Set(float v, bool notify);
    float ClampValue(float v) const;
    void UpdateVisuals();
    void UpdateDrag(const PointerEventData& d);
    int Axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
    bool Reversed() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }

    float min_ = 0, max_ = 1, value_ = 0;
    bool whole_ = false;
    Direction direction_ = Direction::LeftToRight;
    Vector2 grabOffset_;
};

}  // namespace engine::gui

namespace engine::meta {
template <>
struct JsonValue<gui::ColorBlock> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, gui::ColorBlock& out, std::string& err);
};
}  // namespace engine::meta
