// The binding components: the common base (paths, model views, the dispatcher hand-off) and the
// single, boolean and colour bindings. Numbers, texts and vectors are in ValueBindings.cpp;
// collections, commands and model views in CommandBindings.cpp.
#include "game/ui/Bindings.h"

#include "engine/base/Log.h"
#include "game/ui/BindingHelpers.h"
#include "game/ui/MainThreadDispatcher.h"
#include "game/ui/Utils.h"

#include <cmath>
#include <limits>

namespace UIBinding {

using engine::meta::Access;
using engine::meta::TypeInfo;
using namespace binding_detail;

// ---------------------------------------------------------------- BaseBinding

BaseBinding::BaseBinding() : _alive(std::make_shared<BaseBinding*>(this)) {}
// Updates still queued share this cell, so clearing it tells them that the binding is gone.
BaseBinding::~BaseBinding() { *_alive = nullptr; }

const TypeInfo& BaseBinding::StaticType() {
    static const auto type = TypeInfo::Make<BaseBinding, engine::Component>("BaseBinding")
                                 .Field("Binded", &BaseBinding::Binded, Access::NonPublic);
    return type;
}

void BaseBinding::Awake() { OnValidate(); }

void BaseBinding::Start() {
    // A context change may have bound this component before Start ran; then a refresh of the view
    // is enough.
    if (Binded) {
        OnChange(false);
        return;
    }
    UpdateBinding();
}

// The virtual Unbind must run here, while the derived part still exists; a call from the base
// destructor would no longer reach the derived override and the property would keep its handler.
void BaseBinding::OnDestroy() { Unbind(); }

void BaseBinding::OnContextChange() { UpdateBinding(); }

// Unbind comes first because Bind overwrites the property pointer, after which the old
// subscription could not be removed. OnChange then shows the new value or the fallback.
void BaseBinding::UpdateBinding() {
    Unbind();
    Bind();
    OnChange(false);
    Binded = true;
}

// The lambda holds its own reference to the cell, so the check still works after the binding is
// destroyed. It tests when it runs, not when it is queued.
void BaseBinding::Dispatch(std::function<void()> apply) {
    std::shared_ptr<BaseBinding*> alive = _alive;
    MainThreadDispatcher::DispatchToMainThread(
        [alive, apply = std::move(apply)] {
            if (*alive) apply();
        },
        true);
}

// The handler is registered under this, the same key Forget removes, so a Listen needs a matching
// Forget before the property pointer is dropped.
void BaseBinding::Listen(Property<>* property) {
    if (property) property->OnChange.Add(this, [this](bool force) { OnChange(force); });
}

void BaseBinding::Forget(Property<>* property) {
    if (property) property->OnChange.Remove(this);
}

// Takes path by reference and may shorten it, so callers must call this before they use path for
// the lookup. An empty path gives null and leaves the found flag as it was.
ModelView* BaseBinding::GetModelView(std::string& path) {
    if (path.empty()) return nullptr;
    // A view already set, by an earlier lookup or from outside, is returned at once and path stays
    // untouched.
    if (ModelView) {
        IsModeViewFound = true;
        return ModelView;
    }
    ModelView = element() ? element()->GetComponentInParent<::UIBinding::ModelView>(true) : nullptr;
    // Leading "/" characters are dropped; the path resolves against the nearest model view.
    while (!path.empty() && path[0] == '/' && ModelView) {
        ModelView = ModelView->element()->GetComponentInParent<::UIBinding::ModelView>(true);
        path.erase(0, 1);
    }
    IsModeViewFound = ModelView != nullptr;
    return ModelView;
}

bool BaseBinding::IsTextKind(Property<>* p) {
    return As<std::string>(p) || As<int32_t>(p) || As<int64_t>(p) || As<int16_t>(p) || As<uint8_t>(p) ||
           As<float>(p) || As<double>(p);
}

bool BaseBinding::IsNumericKind(Property<>* p) {
    return As<int32_t>(p) || As<int64_t>(p) || As<int16_t>(p) || As<uint8_t>(p) || As<float>(p) || As<double>(p);
}

Property<>* BaseBinding::FillTextProperties(std::string& path, const std::string& processedPath) {
    ::UIBinding::ModelView* mv = GetModelView(path);
    if (!mv) return nullptr;
    Property<>* found = mv->FindProperty(path, processedPath);
    if (!found) return nullptr;
    if (IsTextKind(found)) return found;
    engine::log::Error("path: {0}, processedPath : {1} Property Found But Not UIBinding Property {2}", path,
                       processedPath, found->Type().Name());
    return nullptr;
}

Property<>* BaseBinding::FillNumericProperties(std::string& path, const std::string& processedPath) {
    ::UIBinding::ModelView* mv = GetModelView(path);
    if (!mv) return nullptr;
    Property<>* found = mv->FindProperty(path, processedPath);
    if (!found) return nullptr;
    if (IsNumericKind(found)) return found;
    engine::log::Error("path : {0} , processedPath : {1} Property Found But Not UIBinding Property {2}", path,
                       processedPath, found->Type().Name());
    return nullptr;
}

// Integers widen to int64_t and floats to double, so a uint8_t of 65 becomes the number 65, not
// the letter A. A string property without a value gives monostate, which differs from an empty
// text.
TextValue BaseBinding::GetTextValue(Property<>* p) {
    if (auto s = As<std::string>(p)) {
        if (!s->GetValue()) return std::monostate{};
        return *s->GetValue();
    }
    if (auto v = As<int32_t>(p)) return static_cast<int64_t>(v->GetValue());
    if (auto v = As<int64_t>(p)) return v->GetValue();
    if (auto v = As<int16_t>(p)) return static_cast<int64_t>(v->GetValue());
    if (auto v = As<uint8_t>(p)) return static_cast<int64_t>(v->GetValue());
    if (auto v = As<float>(p)) return static_cast<double>(v->GetValue());
    if (auto v = As<double>(p)) return v->GetValue();
    return std::monostate{};
}

// Text that does not parse completely, or does not fit the kind, leaves the property unchanged:
// for a uint8_t " 42 " stores 42, while "300" and "4x" store nothing. A string property takes the
// text untrimmed.
void BaseBinding::SetTextValue(Property<>* p, const std::string& val) {
    if (auto s = As<std::string>(p)) {
        s->SetValue(val, false);
        return;
    }
    if (auto v = As<int32_t>(p)) {
        int32_t x;
        if (ParseNumber(val, x)) v->SetValue(x, false);
    } else if (auto v = As<int64_t>(p)) {
        int64_t x;
        if (ParseNumber(val, x)) v->SetValue(x, false);
    } else if (auto v = As<int16_t>(p)) {
        int16_t x;
        if (ParseNumber(val, x)) v->SetValue(x, false);
    } else if (auto v = As<uint8_t>(p)) {
        uint8_t x;
        if (ParseNumber(val, x)) v->SetValue(x, false);
    } else if (auto v = As<float>(p)) {
        float x;
        if (ParseNumber(val, x)) v->SetValue(x, false);
    } else if (auto v = As<double>(p)) {
        double x;
        if (ParseNumber(val, x)) v->SetValue(x, false);
    }
}

// Null and non-numeric properties read as 0. An int64_t beyond 2^53 may lose its low digits in the
// double.
double BaseBinding::GetNumericValue(Property<>* p) {
    if (auto v = As<int32_t>(p)) return v->GetValue();
    if (auto v = As<int64_t>(p)) return static_cast<double>(v->GetValue());
    if (auto v = As<int16_t>(p)) return v->GetValue();
    if (auto v = As<uint8_t>(p)) return v->GetValue();
    if (auto v = As<float>(p)) return v->GetValue();
    if (auto v = As<double>(p)) return v->GetValue();
    return 0;
}

// For example -2.9 stores -2 in an integer, 70000 stores 4464 in an int16_t (70000 - 65536) and
// 300 stores 44 in a uint8_t (300 - 256). NaN becomes 0 for integers.
void BaseBinding::SetNumericValue(Property<>* p, double val) {
    // Integers truncate toward zero; out-of-range values saturate. 16- and 8-bit kinds keep the
    // low bits of the 32-bit value.
    if (auto v = As<int32_t>(p)) v->SetValue(Truncate<int32_t>(val), false);
    else if (auto v = As<int64_t>(p)) v->SetValue(Truncate<int64_t>(val), false);
    else if (auto v = As<int16_t>(p)) v->SetValue(static_cast<int16_t>(static_cast<uint16_t>(Truncate<int32_t>(val))), false);
    else if (auto v = As<uint8_t>(p)) v->SetValue(static_cast<uint8_t>(Truncate<int32_t>(val)), false);
    else if (auto v = As<float>(p)) v->SetValue(static_cast<float>(val), false);
    else if (auto v = As<double>(p)) v->SetValue(val, false);
}

// ---------------------------------------------------------------- SingleBinding

const TypeInfo& SingleBinding::StaticType() {
    static const auto type = TypeInfo::Make<SingleBinding, BaseBinding>("SingleBinding")
                                 .Field("Path", &SingleBinding::Path)
                                 .Field("ProcessedPath", &SingleBinding::ProcessedPath);
    return type;
}

void SingleBinding::OnValidate() {
    if (Path.empty()) {
        engine::log::Error("Path Is Null \n{0}", Utils::GetDisplayHierarchy(element()));
        return;
    }
    Path = Trim(Path);
    // " /Gold " is trimmed to "/Gold" and gives "_privateGoldProperty". The slash stays in Path
    // because GetModelView reads it. A dotted path keeps the ProcessedPath it had, which
    // BindingCore::FindProperty drops after the first name.
    if (Path.find('.') == std::string::npos) ProcessedPath = "_private" + WithoutLeadingSlashes(Path) + "Property";
}

// ---------------------------------------------------------------- BooleanBinding

const TypeInfo& BooleanBinding::StaticType() {
    static const auto type = TypeInfo::Make<BooleanBinding, SingleBinding>("BooleanBinding")
                                 .Field("CheckType", &BooleanBinding::CheckType)
                                 .Field("DefaultValue", &BooleanBinding::DefaultValue)
                                 .Field("Invert", &BooleanBinding::Invert)
                                 .Field("Reference", &BooleanBinding::Reference)
                                 .Field("ReferenceMax", &BooleanBinding::ReferenceMax)
                                 .Field("ReferenceMin", &BooleanBinding::ReferenceMin)
                                 .Field("StringReference", &BooleanBinding::StringReference);
    return type;
}

void BooleanBinding::Bind() {
    ::UIBinding::ModelView* mv = GetModelView(Path);
    Property<>* found = mv ? mv->FindProperty(Path, ProcessedPath) : nullptr;
    if (found && (As<bool>(found) || IsTextKind(found))) _property = found;
    else _property = nullptr;
    IsPropertyFound = _property != nullptr;
    Listen(_property);
}

void BooleanBinding::Unbind() {
    Forget(_property);
    _property = nullptr;
}

// Starts from DefaultValue, which survives when there is no property or when the Boolean,
// EqualToString and IsEmpty checks meet another kind. The numeric checks have no such test and see
// 0 for a text or a bool.
bool BooleanBinding::Evaluate() const {
    bool value = DefaultValue;
    if (!_property) return value;
    switch (CheckType) {
        case CHECK_TYPE::Boolean:
            if (auto b = As<bool>(_property)) value = b->GetValue();
            break;
        case CHECK_TYPE::EqualToString:
            if (auto s = As<std::string>(_property)) {
                // Both none counts as equal; the reference text of the scene is never none.
                value = s->GetValue().has_value() && *s->GetValue() == StringReference;
            }
            break;
        case CHECK_TYPE::IsEmpty:
            if (auto s = As<std::string>(_property)) value = !s->GetValue() || s->GetValue()->empty();
            break;
        case CHECK_TYPE::EqualToReference:
        case CHECK_TYPE::GreaterThanReference:
        case CHECK_TYPE::LessThanReference:
        case CHECK_TYPE::Between: {
            const double v = GetNumericValue(_property);
            // The tolerance is the smallest positive float, about 1.4e-45, so equality is in
            // practice exact: 0.5 equals 0.5, but 0.5001 does not.
            if (CheckType == CHECK_TYPE::EqualToReference)
                value = std::fabs(v - Reference) < static_cast<double>(std::numeric_limits<float>::denorm_min());
            else if (CheckType == CHECK_TYPE::GreaterThanReference)
                value = v > Reference;
            else if (CheckType == CHECK_TYPE::LessThanReference)
                value = v < Reference;
            else
                value = ReferenceMin < v && v < ReferenceMax;
            break;
        }
    }
    return value;
}

void BooleanBinding::OnChange(bool forceChange) {
    if (IgnoreChanges && !forceChange) return;
    // Comparing with != flips the result when Invert is set: true with Invert gives false. The
    // value is worked out on the calling thread and just the view step is handed over.
    const bool value = Evaluate() != Invert;
    Dispatch([this, value] { ApplyNewValue(value); });
}

// The same flip in the other direction, so a view input of true with Invert stores false. The
// other checks cannot be reversed into a property value, so they write nothing.
void BooleanBinding::ApplyInputValue(bool inputValue) {
    if (CheckType != CHECK_TYPE::Boolean) return;
    if (auto b = As<bool>(_property)) b->SetValue(inputValue != Invert, false);
}

const TypeInfo& ActiveBinding::StaticType() {
    static const auto type = TypeInfo::Make<ActiveBinding, BooleanBinding>("ActiveBinding");
    return type;
}

void ActiveBinding::ApplyNewValue(bool newValue) {
    if (element()) element()->SetActive(newValue);
}

// ---------------------------------------------------------------- ColorBinding

template <class T>
void ValueBinding<T>::Bind() {
    _property = FindTyped<Property<T>>(*this, Path, ProcessedPath);
    IsPropertyFound = _property != nullptr;
    Listen(_property);
}

template <class T>
void ValueBinding<T>::Unbind() {
    Forget(_property);
    _property = nullptr;
}

template <class T>
void ValueBinding<T>::OnChange(bool forceChange) {
    if (IgnoreChanges && !forceChange) return;
    // The value is copied now, so the main thread shows the value of this change and does not read
    // the property later.
    const T value = _property ? _property->GetValue() : _fallback;
    Dispatch([this, value] { ApplyNewValue(value); });
}

template <class T>
void ValueBinding<T>::SetValue(T value) {
    if (!_property) return;
    // While the flag is set, an unforced change raised by this write returns early from OnChange,
    // so the view is not updated with the value it just supplied.
    IgnoreChanges = true;
    _property->SetValue(value, false);
    IgnoreChanges = false;
}

// The member bodies are in this source file, so a new value type needs its own line here or users
// of it fail to link.
template class ValueBinding<engine::Color>;
template class ValueBinding<engine::Vector2>;
template class ValueBinding<engine::Vector3>;

// ValueBinding has no record of its own, so the parent named here is SingleBinding.
const TypeInfo& ColorBinding::StaticType() {
    static const auto type = TypeInfo::Make<ColorBinding, SingleBinding>("ColorBinding");
    return type;
}


}  // namespace UIBinding

namespace engine::meta {
// Reads into a local first, so out stays unchanged when an error is reported. Missing keys keep
// the defaults: {"Value": "5"} gives Type Int with Value "5".
bool JsonValue<UIBinding::Parameter>::Read(const nlohmann::json& j, UIBinding::Parameter& out, std::string& err) {
    if (!j.is_object()) {
        err = "expected {\"Type\": n, \"Value\": \"...\"}, got " + std::string(j.type_name());
        return false;
    }
    UIBinding::Parameter p;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "Type") {
            if (!JsonValue<UIBinding::SupportType>::Read(it.value(), p.Type, err)) return false;
        } else if (it.key() == "Value") {
            if (!JsonValue<std::string>::Read(it.value(), p.Value, err)) return false;
        } else {
            // A misspelt key fails the read instead of being ignored.
            err = "unknown key \"" + it.key() + "\" in a parameter";
            return false;
        }
    }
    out = p;
    return true;
}
}  // namespace engine::meta
