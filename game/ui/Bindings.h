/*
 * Declares the binding components, which copy values between view model members and UI elements or
 * give those elements commands to call. A lifecycle in BaseBinding drives them: validation
 * prepares the paths, Start or a context change runs UpdateBinding, and that calls the virtual
 * Unbind, Bind and OnChange in turn. In the property families Bind stores a borrowed property
 * pointer, OnChange turns its value into what the view needs, and ApplyNewValue is the hook that
 * shows it. Polling variants add a GetValue hook for reading the view back. Model views near the
 * end supply the context that paths are resolved on.
 */
#pragma once
// Binding components: placed on UI elements by the scene files, each ties its element to one
// member of a view model (a property, a command or an item collection), found by name through
// the nearest model view. Model-to-view updates go through the main-thread dispatcher, so a
// property may change on any thread.
//
// The families here leave the one step that touches a toolkit element (ApplyNewValue and
// friends) to the element bindings (ElementBindings.h); ActiveBinding, PositionBinding and
// ProgressBarBinding act on the element itself or a progress bar and are complete.
#include "engine/base/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Element.h"
#include "game/ui/ModelView.h"
#include "game/ui/Property.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace UIBinding {

class ComponentContext;

enum class BindingDirection { TwoWay = 0, ModelToViewOnly = 1, ViewToModelOnly = 2 };
inline bool NeedsViewTracking(BindingDirection d) {
    return d == BindingDirection::TwoWay || d == BindingDirection::ViewToModelOnly;
}
inline bool NeedsViewUpdate(BindingDirection d) {
    return d == BindingDirection::TwoWay || d == BindingDirection::ModelToViewOnly;
}

enum class BindingInitialValue { TakeFromModel = 0, TakeFromView = 1 };
enum class Modifier { None = 0, ToUppercase = 1, ToLowercase = 2, Custom = 255 };
// A parameter in a scene file gives its type as one of these numbers, so existing values must keep
// their meaning; note that Vector3 comes before Vector2.
enum class SupportType { Int = 0, Float = 1, String = 2, Vector3 = 3, Vector2 = 4, Vector4 = 5 };
enum class ProgressBarDirection { Horizontal = 0, Vertival = 1 };

// A text or a number as read from a property (monostate: none).
using TextValue = std::variant<std::monostate, std::string, int64_t, double>;

// Lets a holder pass on a context change without knowing the component class; BaseBinding answers
// it with a full rebind.
class IBinding {
public:
    virtual ~IBinding() = default;
    virtual void OnContextChange() = 0;
};

// Contract for subclasses: Bind finds the property and calls Listen, Unbind calls Forget and
// clears the pointer, OnChange works out the value and passes the view step to Dispatch. The
// defaults do nothing, so a subclass overrides the steps it needs.
class BaseBinding : public engine::Component, public IBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    BaseBinding();
    ~BaseBinding() override;

    // Set at the end of UpdateBinding and read by Start to avoid binding twice. BaseBinding does
    // not clear it on Unbind.
    bool Binded = false;
    // Silences unforced OnChange calls while a view value is being written to the model; a forced
    // change still gets through.
    bool IgnoreChanges = false;
    bool IsModeViewFound = false;
    // Written by Bind; a later Unbind clears the pointer but not this flag, so it tells about the
    // last Bind.
    bool IsPropertyFound = false;
    ::UIBinding::ModelView* ModelView = nullptr;

    void OnContextChange() override;
    virtual void Bind() {}
    virtual void Unbind() {}
    virtual void OnChange(bool forceChange) { (void)forceChange; }
    void UpdateBinding();

    // The authoring step (run for every binding of a loaded scene file, and at creation).
    virtual void OnValidate() {}

    ::UIBinding::ModelView* GetModelView(std::string& path);

    Property<>* FillTextProperties(std::string& path, const std::string& processedPath);
    Property<>* FillNumericProperties(std::string& path, const std::string& processedPath);
    // Accepts the property class P or one derived from it; P must offer StaticType, whose name
    // goes into the error text.
    template <class P>
    P* FillProperty(std::string& path, const std::string& processedPath);

    static TextValue GetTextValue(Property<>* property);
    static void SetTextValue(Property<>* property, const std::string& val);
    static double GetNumericValue(Property<>* property);
    static void SetNumericValue(Property<>* property, double val);
    static bool IsTextKind(Property<>* property);
    static bool IsNumericKind(Property<>* property);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Applies `apply` on the main thread (at once when already there); skipped when this binding
    // is gone by then.
    void Dispatch(std::function<void()> apply);

    // Subscribes OnChange to the property (null: nothing).
    void Listen(Property<>* property);
    void Forget(Property<>* property);

private:
    // Shared with queued updates; the inner pointer is this until the destructor sets it to null.
    // It does not own the binding.
    std::shared_ptr<BaseBinding*> _alive;
};

// ---------------------------------------------------------------- single-path families

class SingleBinding : public BaseBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // May start with "/" when loaded; GetModelView can remove the slashes from this very string,
    // so it may change during Bind.
    std::string Path;
    // Second name for the member, derived from Path by OnValidate when Path has no dot.
    std::string ProcessedPath;

    void OnValidate() override;
};

class BooleanBinding : public SingleBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Evaluate chooses its comparison by this value: Boolean, EqualToString and IsEmpty read the
    // property's own kind, the other four compare it as a double.
    enum class CHECK_TYPE {
        Boolean = 0,
        EqualToReference = 1,
        GreaterThanReference = 2,
        LessThanReference = 3,
        Between = 4,
        EqualToString = 5,
        IsEmpty = 6
    };

    CHECK_TYPE CheckType = CHECK_TYPE::Boolean;
    // Used before Invert is applied: with no property, DefaultValue false and Invert true show
    // true.
    bool DefaultValue = false;
    bool Invert = false;
    double Reference = 0;
    // Both bounds are exclusive: with 0 and 10, the value 5 passes Between while 0 and 10 do not.
    // A minimum at or above the maximum lets no value pass.
    double ReferenceMax = 0;
    double ReferenceMin = 0;
    std::string StringReference;

    void Bind() override;
    void Unbind() override;
    void OnChange(bool forceChange) override;
    // The check result (before Invert) for the bound property.
    bool Evaluate() const;

    virtual void ApplyInputValue(bool inputValue);
    virtual void ApplyNewValue(bool newValue) { (void)newValue; }

protected:
    // Untyped because a bool, a text or a number may be bound; the value is read through casts.
    // The pointer is borrowed, so Unbind drops it without deleting.
    Property<>* _property = nullptr;
};

class ActiveBinding : public BooleanBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }
    void ApplyNewValue(bool newValue) override;
};

// A binding of one property of a plain value kind (colour, vector): Bind finds the property,
// OnChange hands its value to ApplyNewValue on the main thread, SetValue writes the view's value
// back without echoing it. `fallback` is shown while no property is found.
template <class T>
class ValueBinding : public SingleBinding {
public:
    void Bind() override;
    void Unbind() override;
    void OnChange(bool forceChange) override;
    void SetValue(T value);
    virtual void ApplyNewValue(T newValue) { (void)newValue; }

protected:
    // Protected and without a default, so a subclass has to choose what is shown while nothing is
    // bound.
    explicit ValueBinding(T fallback) : _fallback(fallback) {}
    Property<T>* _property = nullptr;
    T _fallback;
};

class ColorBinding : public ValueBinding<engine::Color> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }
    ColorBinding() : ValueBinding(engine::Color::White()) {}
};

// Keeps the property untyped since the integer and floating kinds are different Property classes;
// values pass through double on the way.
class NumericBinding : public SingleBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    void Bind() override;
    void Unbind() override;
    void OnChange(bool forceChange) override;
    void SetValue(double val);
    virtual void ApplyNewValue(double val) { (void)val; }

protected:
    Property<>* _property = nullptr;
};

// ApplyNewValue is taken by this class, so a subclass shows its value in
// ApplyNewCustomBoundsValue. Overriding ApplyNewValue again would replace the step between the
// two.
class CustomBoundsNumericBinding : public NumericBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    double Min = 0;
    double Max = 1;
    std::string MinPath;
    std::string MaxPath;

    void Bind() override;
    void Unbind() override;
    double DataToSlider(double data) const;
    double SliderToData(double slider) const;
    void ApplyNewValue(double val) override;
    virtual void SetCustomBoundsNumericValue(double val);
    virtual void ApplyNewCustomBoundsValue(double val) { (void)val; }

protected:
    Property<>* _minProperty = nullptr;
    Property<>* _maxProperty = nullptr;
};

// A subclass supplies the view side: GetValue reads the view's present value and
// ApplyNewPollingValue shows one from the model. The defaults return 0 and do nothing.
class PollingNumericBinding : public NumericBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    BindingDirection Direction = BindingDirection::ModelToViewOnly;
    BindingInitialValue InitialValue = BindingInitialValue::TakeFromModel;

    virtual double GetValue() { return 0; }
    void ApplyNewValue(double val) override;
    virtual void ApplyNewPollingValue(double val) { (void)val; }

protected:
    void Start() override;
    void Update() override;
    bool _inited = false;
    double _prevValue = 0;
};

// Repeats the polling members of PollingNumericBinding because its base is
// CustomBoundsNumericBinding; the two classes declare them separately, so a change to one does not
// reach the other.
class PollingCustomBoundsNumericBinding : public CustomBoundsNumericBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    BindingDirection Direction = BindingDirection::ModelToViewOnly;
    BindingInitialValue InitialValue = BindingInitialValue::TakeFromModel;

    virtual double GetValue() { return 0; }
    void ApplyNewCustomBoundsValue(double val) override;
    virtual void ApplyNewPollingCustomBoundsValue(double val) { (void)val; }

protected:
    void Start() override;
    void Update() override;
    bool _inited = false;
    double _prevValue = 0;
};

// A component showing a value 0…1.
class AbstractProgressBar : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    ProgressBarDirection Direction = ProgressBarDirection::Horizontal;
    // Reads _value, which the base SetValue does not touch; a subclass has to store the new value
    // itself or this stays 0.
    float Value() const { return _value; }
    virtual void SetValue(float value) { (void)value; }

protected:
    float _value = 0;
};

class ProgressBarBinding : public CustomBoundsNumericBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    AbstractProgressBar* ProgressBar = nullptr;

    void OnValidate() override;
    void ApplyNewCustomBoundsValue(double val) override;
};

class IndexActiveBinding : public SingleBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    void Bind() override;
    void Unbind() override;
    void OnChange(bool forceChange) override;
    virtual void ApplyNewValue(int index) { (void)index; }

protected:
    // Typed, unlike the numeric families: a property of another integer kind, such as int64_t,
    // cannot be held here.
    Property<int32_t>* _property = nullptr;
};

class StringBinding : public SingleBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    void Bind() override;
    void Unbind() override;
    void OnChange(bool forceChange) override;
    void SetValue(const std::string& value);
    // The optional keeps a string property without a value apart from an empty text, so an
    // override must test it before reading.
    virtual void ApplyNewValue(const std::optional<std::string>& newValue) { (void)newValue; }

protected:
    Property<>* _property = nullptr;
};

class TextBinding : public SingleBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    using TextModifier = std::function<std::string(const std::string&)>;
    // The localisation hook (none installed by the game).
    static TextModifier I18NModifier;

    TextModifier CustomModifier;
    std::string Format = "{0}";
    ::UIBinding::Modifier Modifier = ::UIBinding::Modifier::None;

    void OnValidate() override;
    void Bind() override;
    void Unbind() override;
    void OnChange(bool forceChange) override;
    void SetValue(const std::string& value);
    // Gets a plain string, unlike the StringBinding hook, so the none case has to be settled
    // before this call.
    virtual void ApplyNewValue(const std::string& newValue) { (void)newValue; }

    // Replaces $key$ by I18N(key) (by key itself without a hook); "$$" is a "$"; an unmatched
    // "$" cuts the rest.
    static std::string LocalizeFormat(const std::string& text, const TextModifier& I18N);
    static std::string ModifierText(::UIBinding::Modifier modifier, const std::string& text, const TextModifier& custom);
    // Composite formatting with one argument: {0}, {0:F2}, {0:D3}, {0:N1}, {{ and }}.
    static std::string FormatValue(const std::string& format, const TextValue& value);

protected:
    std::optional<std::string> _localizedFormat;
    Property<>* _property = nullptr;
};

class Vector2Binding : public ValueBinding<engine::Vector2> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }
    Vector2Binding() : ValueBinding(engine::Vector2{}) {}
};

class Vector3Binding : public ValueBinding<engine::Vector3> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }
    Vector3Binding() : ValueBinding(engine::Vector3{}) {}
};

// The polling scheme for vectors; GetValue and ApplyNewPollingValue are the two ends a subclass
// fills in, as PositionBinding does.
class PollingVector3Binding : public Vector3Binding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    BindingDirection Direction = BindingDirection::ModelToViewOnly;
    BindingInitialValue InitialValue = BindingInitialValue::TakeFromModel;

    virtual engine::Vector3 GetValue() { return {}; }
    void ApplyNewValue(engine::Vector3 newValue) override;
    virtual void ApplyNewPollingValue(engine::Vector3 newValue) { (void)newValue; }

protected:
    void Start() override;
    void Update() override;
    bool _inited = false;
    engine::Vector3 _prevValue;
};

class PositionBinding : public PollingVector3Binding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::Vector3 Offset;
    engine::Vector3 Scale{1, 1, 1};
    int32_t Space = 0;  // 0: world, otherwise local

    engine::Vector3 GetValue() override;
    void ApplyNewPollingValue(engine::Vector3 newValue) override;
};

class ItemCollectionBinding : public SingleBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    void OnValidate() override;
    void Bind() override;
    void Unbind() override;
    virtual void OnItemInsert(int position, ItemContext* item) { (void)position; (void)item; }
    virtual void OnItemRemove(int position) { (void)position; }
    virtual void OnItemsClear() {}
    virtual void OnItemSelect(ItemContext* itemContext) { (void)itemContext; }

    // Null while nothing is bound, so test the result before use.
    Collection<>* BoundCollection() const { return _collection; }

protected:
    Collection<>* _collection = nullptr;
};

// ---------------------------------------------------------------- command families

class CommandBinding : public BaseBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Declared again here because commands derive from BaseBinding and not from SingleBinding;
    // there is no ProcessedPath for them.
    std::string Path;
    void OnValidate() override;
};

// Action is a std::function, and calling an empty one throws std::bad_function_call. NodeToAction
// returns an empty one for a missing command, so test it before the call.
class ActionBinding : public CommandBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    ::UIBinding::Action Action;
    void Bind() override;
    void Unbind() override;
};

// A false result can also mean that the method returned some other type, as NodeToFunc wraps it.
class FuncBinding : public CommandBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    ::UIBinding::Func Func;
    void Bind() override;
    void Unbind() override;
};

struct Parameter {
    SupportType Type = SupportType::Int;
    // Stays text here whatever Type says: {"Type": 1, "Value": "2.5"} gives Float with the text
    // "2.5".
    std::string Value;
};

class ParamsActionBinding : public CommandBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    ParamsAction Action;
    // The values in the form a ParamsAction call takes, while Params holds them as written in the
    // scene.
    engine::meta::Args Args;
    std::vector<Parameter> Params;

    void Bind() override;
    void Unbind() override;
    void SetParams(engine::meta::Args ps);

protected:
    bool _paramsSeted = false;
};

// ---------------------------------------------------------------- model views

class RootModelView : public ::UIBinding::ModelView {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    ComponentContext* DefaultContext = nullptr;

    void SetContext(IContext* context, bool rewrite);
    // Hands this view to every binding of its part of the tree.
    void OnValidate();

protected:
    void Awake() override;
};

class ItemModelView : public ::UIBinding::ModelView {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Plain pointers that do not own; a binding destroyed while listed here would leave a dangling
    // entry.
    std::vector<BaseBinding*> CachedBindings;

    void SetContext(ItemContext* c, int index);
    void CacheBinding();
    void EnableBinding() { Toggle(true); }
    void DisableBinding() { Toggle(false); }
    void Toggle(bool value);
};

// Makes every binding component known to scene files by name.
void RegisterBindingComponents();

// The authoring steps for a freshly loaded tree: the validation of every binding, then every
// root model view's assignment of its bindings.
void PrepareAuthoredTree(engine::Element* root);

// ---------------------------------------------------------------- template

template <class P>
P* BaseBinding::FillProperty(std::string& path, const std::string& processedPath) {
    ::UIBinding::ModelView* mv = GetModelView(path);
    if (!mv) return nullptr;
    Property<>* found = mv->FindProperty(path, processedPath);
    if (!found) return nullptr;
    if (auto* typed = dynamic_cast<P*>(found)) return typed;
    // The placeholders are numbered out of order: {3}, the type found, is printed before {2}, the
    // type wanted.
    engine::log::Error("path : {0} , processedPath : {1} {3} Property Found But Not UIBinding Property {2}", path,
                       processedPath, P::StaticType().Name(), found->Type().Name());
    return nullptr;
}

}  // namespace UIBinding

namespace engine::meta {
// Has to be declared before code that reads a Parameter, or the primary template would be used
// there; hence it sits in the header, with the body of Read in Bindings.cpp.
template <>
struct JsonValue<UIBinding::Parameter> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, UIBinding::Parameter& out, std::string& err);
};
}  // namespace engine::meta
