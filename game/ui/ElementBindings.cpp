/*
 * Moves bound values onto GUI elements and hands user input back to the binding base classes.
 * Awake fills an unset element field from the binding's own scene element and, for text input,
 * toggles and buttons, adds a listener that OnDestroy removes. After that, ApplyNewValue or
 * SetValue writes to the element, while the slider is read through GetValue instead of a listener.
 * Input bindings raise a flag around their own writes so that these are not taken for user edits.
 * Both click bindings share one gate that limits how often a command runs.
 */
#include "game/ui/ElementBindings.h"

#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "game/ui/Utils.h"

#include <algorithm>

namespace UIBinding {

using engine::meta::TypeInfo;
using engine::gui::Image;

// ---------------------------------------------------------------- text

const TypeInfo& ViewTextBinding::StaticType() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that store it.
    static const auto type = TypeInfo::Make<ViewTextBinding, TextBinding>("ViewTextBinding")
                                 .Field("Label", &ViewTextBinding::Label);
    return type;
}

void ViewTextBinding::Awake() {
    OnValidate();
    if (!Label) Label = GetComponent<engine::gui::Text>();
    // Without a path there is no value to show, so the format alone must supply the text. A format
    // containing '$' is accepted with a warning as a localisation-only label; one without it is
    // logged as an error. Neither case stops the binding from being set up.
    if (Path.empty()) {
        const std::string where = Utils::GetDisplayHierarchy(element());
        if (Format.find('$') != std::string::npos)
            engine::log::Warning("Path Is Null Only Use For Localize \n{}", where);
        else
            engine::log::Error("Path Is Null And Format({0}) Dont Contain '$' \n{1}", Format, where);
    }
}

void ViewTextBinding::ApplyNewValue(const std::string& newValue) {
    if (Label) Label->SetText(newValue);
}

// ---------------------------------------------------------------- colours

const TypeInfo& ViewColorBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewColorBinding, ColorBinding>("ViewColorBinding")
                                 .Field("Graphic", &ViewColorBinding::Graphic);
    return type;
}

void ViewColorBinding::Awake() {
    OnValidate();
    if (!Graphic) Graphic = GetComponent<engine::gui::Graphic>();
}

void ViewColorBinding::ApplyNewValue(engine::Color newValue) {
    if (Graphic) Graphic->SetColor(newValue);
}

const TypeInfo& ViewIndexActiveColorBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewIndexActiveColorBinding, IndexActiveBinding>("ViewIndexActiveColorBinding")
                                 .Field("Colors", &ViewIndexActiveColorBinding::Colors)
                                 .Field("Graphic", &ViewIndexActiveColorBinding::Graphic);
    return type;
}

void ViewIndexActiveColorBinding::Awake() {
    OnValidate();
    if (!Graphic) Graphic = GetComponent<engine::gui::Graphic>();
}

// An index outside the list is pulled to the nearest end: with three colours, 5 picks the colour
// at 2 and -1 the one at 0. The empty list has to be ruled out first, since the upper bound would
// then be -1.
void ViewIndexActiveColorBinding::ApplyNewValue(int index) {
    if (!Graphic || Colors.empty()) return;
    const int last = static_cast<int>(Colors.size()) - 1;
    Graphic->SetColor(Colors[static_cast<size_t>(std::clamp(index, 0, last))]);
}

// ---------------------------------------------------------------- images

void SetNativeSize(Image* image, engine::Vector2 scale) {
    // Without a sprite there is no pixel size to work from, so the element keeps its present size.
    if (!image || !image->sprite()) return;
    image->SetNativeSize();
    engine::Element* e = image->element();
    // For example, a 200 by 100 pixel sprite at 2 pixels per unit measures 100 by 50, and a scale
    // of 1.5 by 1 makes it 150 by 50.
    engine::Vector2 size = image->sprite()->PixelSize() / image->pixelsPerUnit();
    e->SetAnchorMax(e->AnchorMin());
    // Written after the image's own SetNativeSize call, so that the scaled size is the one that
    // remains.
    e->SetSizeDelta({size.x * scale.x, size.y * scale.y});
    image->SetVerticesDirty();
}

const TypeInfo& ViewIndexActiveImageBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewIndexActiveImageBinding, IndexActiveBinding>("ViewIndexActiveImageBinding")
                                 .Field("Image", &ViewIndexActiveImageBinding::Image)
                                 .Field("Sprites", &ViewIndexActiveImageBinding::Sprites)
                                 .Field("MakePixelPerfect", &ViewIndexActiveImageBinding::MakePixelPerfect)
                                 .Field("Scale", &ViewIndexActiveImageBinding::Scale);
    return type;
}

void ViewIndexActiveImageBinding::Awake() {
    OnValidate();
    if (!Image) Image = GetComponent<engine::gui::Image>();
}

void ViewIndexActiveImageBinding::ApplyNewValue(int index) {
    // Unlike the colour binding, this one does not clamp: with three sprites, index 3 or -1 leaves
    // the current sprite and size alone. An empty slot in the list does the same.
    if (!Image || index < 0 || index >= static_cast<int>(Sprites.size())) return;
    const engine::gfx::Sprite* s = Sprites[static_cast<size_t>(index)];
    if (!s) return;
    Image->SetSprite(s);
    // The resize follows the sprite change because SetNativeSize measures the sprite the image
    // holds at that moment. Images of other types keep the size they were given.
    if (MakePixelPerfect && Image->type() == engine::gui::Image::ImageType::Simple) SetNativeSize(Image, Scale);
}

const TypeInfo& ViewActiveImageBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewActiveImageBinding, BooleanBinding>("ViewActiveImageBinding")
                                 .Field("ActivePath", &ViewActiveImageBinding::ActivePath)
                                 .Field("ActiveScale", &ViewActiveImageBinding::ActiveScale)
                                 .Field("DeactivePath", &ViewActiveImageBinding::DeactivePath)
                                 .Field("DeactiveScale", &ViewActiveImageBinding::DeactiveScale)
                                 .Field("Image", &ViewActiveImageBinding::Image)
                                 .Field("MakePixelPerfect", &ViewActiveImageBinding::MakePixelPerfect);
    return type;
}

void ViewActiveImageBinding::Awake() {
    OnValidate();
    if (!Image) Image = GetComponent<engine::gui::Image>();
}

// Sprite and scale are chosen together by the flag. When the chosen sprite is unset, the image
// keeps the one it has, but the size is still recomputed with the chosen scale, so a binding can
// change the scale alone.
void ViewActiveImageBinding::ApplyNewValue(bool newValue) {
    if (!Image) return;
    const engine::gfx::Sprite* s = newValue ? ActivePath : DeactivePath;
    const engine::Vector2 scale = newValue ? ActiveScale : DeactiveScale;
    if (s) Image->SetSprite(s);
    if (MakePixelPerfect && Image->type() == engine::gui::Image::ImageType::Simple) SetNativeSize(Image, scale);
}

// One loader serves all ViewImageBinding instances. While it is empty, ApplyNewValue returns
// before touching the image.
std::function<const engine::gfx::Sprite*(const std::string&)> ViewImageBinding::SpriteLoader;

const TypeInfo& ViewImageBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewImageBinding, StringBinding>("ViewImageBinding")
                                 .Field("CustomSize", &ViewImageBinding::CustomSize)
                                 .Field("Image", &ViewImageBinding::Image)
                                 .Field("MakePixelPerfect", &ViewImageBinding::MakePixelPerfect)
                                 .Field("Scale", &ViewImageBinding::Scale)
                                 .Field("UseCustomSize", &ViewImageBinding::UseCustomSize);
    return type;
}

void ViewImageBinding::Awake() {
    OnValidate();
    if (!Image) Image = GetComponent<engine::gui::Image>();
}

// MakePixelPerfect takes precedence over UseCustomSize. With both set, an image that is not Simple
// is not resized at all, because the custom branch is never reached. In that branch, a CustomSize
// of 100 by 100 with a Scale of 0.5 gives 50 by 50.
void ViewImageBinding::Resize() {
    if (!Image) return;
    if (MakePixelPerfect) {
        if (Image->type() == engine::gui::Image::ImageType::Simple) SetNativeSize(Image, Scale);
    } else if (UseCustomSize) {
        Image->element()->SetSizeDelta({CustomSize.x * Scale.x, CustomSize.y * Scale.y});
        Image->SetVerticesDirty();
    }
}

void ViewImageBinding::ApplyNewValue(const std::optional<std::string>& newValue) {
    // No value, an empty name and a name the loader cannot resolve all leave the previous sprite
    // showing; nothing here clears the image.
    if (!Image || !newValue || newValue->empty() || !SpriteLoader) return;
    const engine::gfx::Sprite* s = SpriteLoader(*newValue);
    if (!s) return;
    Image->SetSprite(s);
    Resize();
}

// Replaces the scale on both axes and resizes at once, using the sprite already on the image.
void ViewImageBinding::UpdateScale(float scale) {
    Scale = {scale, scale};
    Resize();
}

// ---------------------------------------------------------------- progress

const TypeInfo& FillAmountProgressBar::StaticType() {
    static const auto type = TypeInfo::Make<FillAmountProgressBar, AbstractProgressBar>("FillAmountProgressBar")
                                 .Field("Image", &FillAmountProgressBar::Image);
    return type;
}

void FillAmountProgressBar::OnValidate() {
    if (!Image) Image = GetComponent<engine::gui::Image>();
    // A fill amount is applied to Filled images alone, so an image of another type is dropped,
    // even one assigned by hand. SetValue then just records the value.
    if (Image && Image->type() != engine::gui::Image::ImageType::Filled) Image = nullptr;
}

void FillAmountProgressBar::Awake() { OnValidate(); }

void FillAmountProgressBar::SetValue(float value) {
    // The clamped value is stored even without an image: 1.4 is kept as 1 and -0.2 as 0.
    _value = std::clamp(value, 0.0f, 1.0f);
    // The type is tested again because it may have changed since OnValidate accepted the image.
    if (Image && Image->type() == engine::gui::Image::ImageType::Filled) Image->SetFillAmount(_value);
}

// ---------------------------------------------------------------- input elements

const TypeInfo& ViewInputBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewInputBinding, TextBinding>("ViewInputBinding")
                                 .Field("Input", &ViewInputBinding::Input);
    return type;
}

void ViewInputBinding::Awake() {
    OnValidate();
    if (!Input) Input = GetComponent<engine::gui::InputField>();
    if (Input)
        _listener = Input->onValueChanged.AddListener([this](const std::string& text) {
            // Text that ApplyNewValue is writing at this moment came from the bound value, so it
            // is not sent back as user input.
            if (!_isValueChangeFromMode) SetValue(text);
        });
}

void ViewInputBinding::OnDestroy() {
    TextBinding::OnDestroy();
    // The listener captures this binding, so it has to leave the field before the binding is gone.
    // Zeroing the id makes a second call harmless.
    if (Input && _listener) Input->onValueChanged.RemoveListener(_listener);
    _listener = 0;
}

void ViewInputBinding::ApplyNewValue(const std::string& newValue) {
    if (!Input) return;
    // The flag must surround SetText, because the change listener can run inside that call.
    _isValueChangeFromMode = true;
    Input->SetText(newValue);
    _isValueChangeFromMode = false;
}

const TypeInfo& ViewInteractableBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewInteractableBinding, BooleanBinding>("ViewInteractableBinding")
                                 .Field("Selectable", &ViewInteractableBinding::Selectable);
    return type;
}

void ViewInteractableBinding::Awake() {
    OnValidate();
    if (!Selectable) Selectable = GetComponent<engine::gui::Selectable>();
}

void ViewInteractableBinding::ApplyNewValue(bool newValue) {
    if (Selectable) Selectable->SetInteractable(newValue);
}

const TypeInfo& ViewToggleBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewToggleBinding, BooleanBinding>("ViewToggleBinding")
                                 .Field("Toggle", &ViewToggleBinding::Toggle);
    return type;
}

void ViewToggleBinding::Awake() {
    OnValidate();
    if (!Toggle) Toggle = GetComponent<engine::gui::Toggle>();
    if (Toggle) _listener = Toggle->onValueChanged.AddListener([this](bool state) { OnToggleChanged(state); });
}

void ViewToggleBinding::OnDestroy() {
    BooleanBinding::OnDestroy();
    if (Toggle && _listener) Toggle->onValueChanged.RemoveListener(_listener);
    _listener = 0;
}

// Two flags cut the loop in both directions. _isValueChangeFromMode drops toggle events caused by
// ApplyNewValue; IgnoreChanges makes ApplyNewValue skip the update that the user's own click sends
// round through ApplyInputValue.
void ViewToggleBinding::OnToggleChanged(bool state) {
    if (_isValueChangeFromMode) return;
    IgnoreChanges = true;
    ApplyInputValue(state);
    IgnoreChanges = false;
}

void ViewToggleBinding::ApplyNewValue(bool newValue) {
    if (!Toggle || IgnoreChanges) return;
    _isValueChangeFromMode = true;
    Toggle->SetIsOn(newValue);
    _isValueChangeFromMode = false;
}

const TypeInfo& ViewSliderBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewSliderBinding, PollingCustomBoundsNumericBinding>("ViewSliderBinding")
                                 .Field("Slider", &ViewSliderBinding::Slider);
    return type;
}

void ViewSliderBinding::Awake() {
    OnValidate();
    if (!Slider) Slider = GetComponent<engine::gui::Slider>();
}

// Reads the slider's current position on request; without a slider the value is 0.
double ViewSliderBinding::GetValue() { return Slider ? Slider->value() : 0.0; }

void ViewSliderBinding::ApplyNewPollingCustomBoundsValue(double val) {
    if (Slider) Slider->SetValue(static_cast<float>(val));
}

// ---------------------------------------------------------------- clicks

double RealtimeSinceStartup() {
    // Unscaled time keeps click intervals the same length when game time is slowed or paused.
    // Without a running application the clock reads 0.
    engine::App* app = engine::App::Current();
    return app ? app->GetTime().unscaledTime : 0.0;
}

const TypeInfo& ViewOnClickBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewOnClickBinding, ActionBinding>("ViewOnClickBinding")
                                 .Field("Block", &ViewOnClickBinding::Block)
                                 .Field("Button", &ViewOnClickBinding::Button)
                                 .Field("ClickInterval", &ViewOnClickBinding::ClickInterval);
    return type;
}

namespace {

// The two click bindings: the button they listen to (their own element's when none is set) ...
int ListenToClicks(engine::Component& binding, engine::gui::Button*& button, std::function<void()> onClick) {
    // The button is passed by reference so that the one found here is stored in the binding's
    // field, where StopListening later needs it. A result of 0 means that no listener was added.
    if (!button) button = binding.GetComponent<engine::gui::Button>();
    return button ? button->onClick.AddListener(std::move(onClick)) : 0;
}

void StopListening(engine::gui::Button* button, int& listener) {
    if (button && listener) button->onClick.RemoveListener(listener);
    listener = 0;
}

// ... and the gate a click passes: not blocked, and not within `interval` seconds of real time of
// the last click that passed.
bool ClickPasses(bool block, float interval, double& lastClickTime) {
    if (block) return false;
    const double now = RealtimeSinceStartup();
    if (now - lastClickTime < interval) return false;
    lastClickTime = now;
    return true;
}

}  // namespace

void ViewOnClickBinding::Awake() {
    OnValidate();
    _listener = ListenToClicks(*this, Button, [this] { OnClick(); });
}

void ViewOnClickBinding::OnDestroy() {
    ActionBinding::OnDestroy();
    StopListening(Button, _listener);
}

void ViewOnClickBinding::OnClick() {
    // Action is tested before the gate, so a click without a bound command does not start the
    // interval. The gate records the time before the command runs, so a failing command still uses
    // up its interval.
    if (!Action || !ClickPasses(Block, ClickInterval, _lastClickTime)) return;
    Action();  // a failure of the command goes on to the caller
}

const TypeInfo& ViewOnClickParamsBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewOnClickParamsBinding, ParamsActionBinding>("ViewOnClickParamsBinding")
                                 .Field("Block", &ViewOnClickParamsBinding::Block)
                                 .Field("Button", &ViewOnClickParamsBinding::Button)
                                 .Field("ClickInterval", &ViewOnClickParamsBinding::ClickInterval);
    return type;
}

void ViewOnClickParamsBinding::Awake() {
    OnValidate();
    _listener = ListenToClicks(*this, Button, [this] { OnClick(); });
}

void ViewOnClickParamsBinding::OnDestroy() {
    ParamsActionBinding::OnDestroy();
    StopListening(Button, _listener);
}

// Passes the same gate as ViewOnClickBinding but handles failure differently: a std::exception
// from the command is logged with the element's place in the hierarchy and goes no further.
// Exceptions of other types still reach the caller.
void ViewOnClickParamsBinding::OnClick() {
    if (!Action || !ClickPasses(Block, ClickInterval, _lastClickTime)) return;
    try {
        Action(Args);
    } catch (const std::exception& e) {
        engine::log::Exception("{}\n{}", e.what(), Utils::GetDisplayHierarchy(element()));
    }
}

}  // namespace UIBinding
