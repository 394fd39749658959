/*
 * Declares the concrete bindings that connect view model values and commands to text, graphics,
 * images, progress bars, input controls and buttons. A base class supplies the typed value or the
 * command, and the override here receives it and touches the element. Element fields are plain
 * pointers that the bindings use without owning. Bindings that listen to an element keep the
 * listener's id from Awake until OnDestroy, so both must run on the same element field.
 */
#pragma once
// Bindings on the toolkit's elements: each completes a family of Bindings.h with the step that
// puts the value on its element (and, for input elements, carries the user's changes back).
// A binding whose element field is empty takes the element of that kind on its own scene
// element at creation; a binding without element does nothing.
#include "engine/gfx/Sprite.h"
#include "engine/gui/Graphic.h"
#include "engine/gui/Image.h"
#include "engine/gui/InputField.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "game/ui/Bindings.h"
#include "game/ui/ViewItemCollectionBinding.h"

#include <functional>
#include <string>
#include <vector>

namespace UIBinding {

// Writes the finished string to a label; the formatting is done before ApplyNewValue is called.
class ViewTextBinding : public TextBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Left null, it is looked up in Awake; a pointer set beforehand is kept, so the label may sit
    // on another element.
    engine::gui::Text* Label = nullptr;
    void ApplyNewValue(const std::string& newValue) override;

protected:
    void Awake() override;
};

class ViewColorBinding : public ColorBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Graphic* Graphic = nullptr;
    void ApplyNewValue(engine::Color newValue) override;

protected:
    void Awake() override;
};

// Picks a colour by index and clamps the index to the list, so a non-empty list always yields a
// colour.
class ViewIndexActiveColorBinding : public IndexActiveBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    std::vector<engine::Color> Colors;
    engine::gui::Graphic* Graphic = nullptr;
    void ApplyNewValue(int index) override;

protected:
    void Awake() override;
};

// Native size with a scale: upper anchor := lower anchor, size := sprite size ÷ pixels per unit × scale.
void SetNativeSize(engine::gui::Image* image, engine::Vector2 scale);

// Picks a sprite by index and ignores an index outside the list, so the order of Sprites is part
// of the contract with the view model.
class ViewIndexActiveImageBinding : public IndexActiveBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Image* Image = nullptr;
    std::vector<const engine::gfx::Sprite*> Sprites;
    // Takes effect on Simple images; for other types the flag changes nothing.
    bool MakePixelPerfect = true;
    engine::Vector2 Scale{1, 1};
    void ApplyNewValue(int index) override;

protected:
    void Awake() override;
};

// Switches an image between two looks, each with its own sprite and scale.
class ViewActiveImageBinding : public BooleanBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // A sprite pointer despite the name; null means that the image keeps its current sprite in
    // this state.
    const engine::gfx::Sprite* ActivePath = nullptr;
    engine::Vector2 ActiveScale{1, 1};
    const engine::gfx::Sprite* DeactivePath = nullptr;
    engine::Vector2 DeactiveScale{1, 1};
    engine::gui::Image* Image = nullptr;
    bool MakePixelPerfect = true;
    void ApplyNewValue(bool newValue) override;

protected:
    void Awake() override;
};

// Shows the sprite whose name is the bound string, resolved through the shared SpriteLoader.
class ViewImageBinding : public StringBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Sprite by name (none installed by the game).
    static std::function<const engine::gfx::Sprite*(const std::string&)> SpriteLoader;

    // Used when UseCustomSize is true and MakePixelPerfect is false, and multiplied by Scale on
    // each axis.
    engine::Vector2 CustomSize{100, 100};
    engine::gui::Image* Image = nullptr;
    bool MakePixelPerfect = true;
    engine::Vector2 Scale{1, 1};
    bool UseCustomSize = false;

    void ApplyNewValue(const std::optional<std::string>& newValue) override;
    // Sets the same factor for both axes, discarding a Scale that differed between them.
    void UpdateScale(float scale);

protected:
    void Awake() override;
    void Resize();
};

// Shows progress from 0 to 1 as the fill of an image, which must be of type Filled.
class FillAmountProgressBar : public AbstractProgressBar {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Image* Image = nullptr;
    void SetValue(float value) override;
    // Can be called again after Image changes: it looks for an image if none is set and drops one
    // that is not Filled.
    void OnValidate();

protected:
    void Awake() override;
};

// Two-way text binding: the value fills the field, and typing in the field updates the value.
class ViewInputBinding : public TextBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::InputField* Input = nullptr;
    void ApplyNewValue(const std::string& newValue) override;

protected:
    void Awake() override;
    void OnDestroy() override;
    // True just while ApplyNewValue writes to the element, so that the change listener can tell
    // that write from a user's edit.
    bool _isValueChangeFromMode = false;
    // Id of the listener added in Awake; 0 means none.
    int _listener = 0;
};

class ViewInteractableBinding : public BooleanBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Selectable* Selectable = nullptr;
    void ApplyNewValue(bool newValue) override;

protected:
    void Awake() override;
};

// Two-way boolean binding that guards against echoes from both the toggle and the bound value.
class ViewToggleBinding : public BooleanBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Toggle* Toggle = nullptr;
    void ApplyNewValue(bool newValue) override;

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnToggleChanged(bool state);
    bool _isValueChangeFromMode = false;
    int _listener = 0;
};

// Has no change listener: the polling base obtains the slider's position through GetValue.
class ViewSliderBinding : public PollingCustomBoundsNumericBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Slider* Slider = nullptr;
    double GetValue() override;
    void ApplyNewPollingCustomBoundsValue(double val) override;

protected:
    void Awake() override;
};

// Seconds of real time since the application started (unaffected by pauses of game time).
double RealtimeSinceStartup();

// Runs a command without arguments on a click and lets its exceptions pass to whoever raised the
// click.
class ViewOnClickBinding : public ActionBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // While true, clicks are dropped without affecting the interval timing.
    bool Block = false;
    engine::gui::Button* Button = nullptr;
    // Smallest gap in seconds between two accepted clicks; 0 accepts clicks without a wait.
    float ClickInterval = 0.5f;
    void OnClick();

protected:
    void Awake() override;
    void OnDestroy() override;
    // Clock reading of the last accepted click, not of the last attempt.
    double _lastClickTime = 0;
    int _listener = 0;
};

// Runs a command with Args on a click. Unlike ViewOnClickBinding, it logs a std::exception from
// the command instead of passing it on.
class ViewOnClickParamsBinding : public ParamsActionBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    bool Block = false;
    engine::gui::Button* Button = nullptr;
    float ClickInterval = 0.5f;
    void OnClick();

protected:
    void Awake() override;
    void OnDestroy() override;
    double _lastClickTime = 0;
    int _listener = 0;
};

}  // namespace UIBinding
