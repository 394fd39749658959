#include "game/ui/Bindings.h"

#include "engine/base/Log.h"
#include "game/ui/ComponentContext.h"
#include "game/ui/MainThreadDispatcher.h"
#include "game/ui/Utils.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace UIBinding {

using engine::meta::Access;
using engine::meta::TypeInfo;

namespace {

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A "/" in front of a path only says where to resolve it; the member name does not contain it.
std::string WithoutLeadingSlashes(const std::string& path) {
    size_t n = 0;
    while (n < path.size() && path[n] == '/') ++n;
    return path.substr(n);
}

template <class N>
bool ParseNumber(const std::string& text, N& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    const char* begin = t.data();
    if (*begin == '+') ++begin;
    const char* end = t.data() + t.size();
    if constexpr (std::is_floating_point_v<N>) {
        char* stop = nullptr;
        errno = 0;
        double v = std::strtod(begin, &stop);
        if (stop != end || errno == ERANGE) return false;
        out = static_cast<N>(v);
        return true;
    } else {
        N v{};
        auto r = std::from_chars(begin, end, v);
        if (r.ec != std::errc() || r.ptr != end) return false;
        out = v;
        return true;
    }
}

template <class T>
Property<T>* As(Property<>* p) {
    return p ? dynamic_cast<Property<T>*>(p) : nullptr;
}

// A double converted to an integer by truncation toward zero, saturated at the kind's range.
template <class I>
I Truncate(double v) {
    if (std::isnan(v)) return 0;
    double t = std::trunc(v);
    if (t <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (t >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(t);
}

template <class P>
P* FindTyped(BaseBinding& b, std::string& path, const std::string& processedPath) {
    ModelView* mv = b.GetModelView(path);
    if (!mv) return nullptr;
    return dynamic_cast<P*>(mv->FindProperty(path, processedPath));
}

}  // namespace

// ---------------------------------------------------------------- BaseBinding

BaseBinding::BaseBinding() : _alive(std::make_shared<BaseBinding*>(this)) {}
BaseBinding::~BaseBinding() { *_alive = nullptr; }

const TypeInfo& BaseBinding::StaticType() {
    static const auto type = TypeInfo::Make<BaseBinding, engine::Component>("BaseBinding")
                                 .Field("Binded", &BaseBinding::Binded, Access::NonPublic);
    return type;
}

void BaseBinding::Awake() { OnValidate(); }

void BaseBinding::Start() {
    if (Binded) {
        OnChange(false);
        return;
    }
    UpdateBinding();
}

void BaseBinding::OnDestroy() { Unbind(); }

void BaseBinding::OnContextChange() { UpdateBinding(); }

void BaseBinding::UpdateBinding() {
    Unbind();
    Bind();
    OnChange(false);
    Binded = true;
}

void BaseBinding::Dispatch(std::function<void()> apply) {
    std::shared_ptr<BaseBinding*> alive = _alive;
    MainThreadDispatcher::DispatchToMainThread(
        [alive, apply = std::move(apply)] {
            if (*alive) apply();
        },
        true);
}

void BaseBinding::Listen(Property<>* property) {
    if (property) property->OnChange.Add(this, [this](bool force) { OnChange(force); });
}

void BaseBinding::Forget(Property<>* property) {
    if (property) property->OnChange.Remove(this);
}

ModelView* BaseBinding::GetModelView(std::string& path) {
    if (path.empty()) return nullptr;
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

double BaseBinding::GetNumericValue(Property<>* p) {
    if (auto v = As<int32_t>(p)) return v->GetValue();
    if (auto v = As<int64_t>(p)) return static_cast<double>(v->GetValue());
    if (auto v = As<int16_t>(p)) return v->GetValue();
    if (auto v = As<uint8_t>(p)) return v->GetValue();
    if (auto v = As<float>(p)) return v->GetValue();
    if (auto v = As<double>(p)) return v->GetValue();
    return 0;
}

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
    const bool value = Evaluate() != Invert;
    Dispatch([this, value] { ApplyNewValue(value); });
}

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
    const T value = _property ? _property->GetValue() : _fallback;
    Dispatch([this, value] { ApplyNewValue(value); });
}

template <class T>
void ValueBinding<T>::SetValue(T value) {
    if (!_property) return;
    IgnoreChanges = true;
    _property->SetValue(value, false);
    IgnoreChanges = false;
}

template class ValueBinding<engine::Color>;
template class ValueBinding<engine::Vector2>;
template class ValueBinding<engine::Vector3>;

const TypeInfo& ColorBinding::StaticType() {
    static const auto type = TypeInfo::Make<ColorBinding, SingleBinding>("ColorBinding");
    return type;
}


// ---------------------------------------------------------------- numeric families

const TypeInfo& NumericBinding::StaticType() {
    static const auto type = TypeInfo::Make<NumericBinding, SingleBinding>("NumericBinding");
    return type;
}

void NumericBinding::Bind() {
    _property = FillNumericProperties(Path, ProcessedPath);
    IsPropertyFound = _property != nullptr;
    Listen(_property);
}

void NumericBinding::Unbind() {
    Forget(_property);
    _property = nullptr;
}

void NumericBinding::OnChange(bool forceChange) {
    if (IgnoreChanges && !forceChange) return;
    const double v = _property ? GetNumericValue(_property) : 0.0;
    Dispatch([this, v] { ApplyNewValue(v); });
}

void NumericBinding::SetValue(double val) {
    if (!_property) return;
    IgnoreChanges = true;
    SetNumericValue(_property, val);
    IgnoreChanges = false;
}

const TypeInfo& CustomBoundsNumericBinding::StaticType() {
    static const auto type = TypeInfo::Make<CustomBoundsNumericBinding, NumericBinding>("CustomBoundsNumericBinding")
                                 .Field("Min", &CustomBoundsNumericBinding::Min)
                                 .Field("Max", &CustomBoundsNumericBinding::Max)
                                 .Field("MinPath", &CustomBoundsNumericBinding::MinPath)
                                 .Field("MaxPath", &CustomBoundsNumericBinding::MaxPath);
    return type;
}

void CustomBoundsNumericBinding::Bind() {
    NumericBinding::Bind();
    _minProperty = FillNumericProperties(MinPath, "");
    _maxProperty = FillNumericProperties(MaxPath, "");
    Listen(_minProperty);
    Listen(_maxProperty);
}

void CustomBoundsNumericBinding::Unbind() {
    NumericBinding::Unbind();
    Forget(_minProperty);
    Forget(_maxProperty);
    _minProperty = _maxProperty = nullptr;
}

double CustomBoundsNumericBinding::DataToSlider(double data) const {
    if (std::fabs(Max - Min) < std::numeric_limits<double>::denorm_min()) return 0;
    return (data - Min) / (Max - Min);
}

double CustomBoundsNumericBinding::SliderToData(double slider) const {
    if (std::fabs(Max - Min) < std::numeric_limits<double>::denorm_min()) return 0;
    return Min + (Max - Min) * slider;
}

void CustomBoundsNumericBinding::ApplyNewValue(double val) {
    if (!MaxPath.empty()) Max = _maxProperty ? GetNumericValue(_maxProperty) : 0;
    if (!MinPath.empty()) Min = _minProperty ? GetNumericValue(_minProperty) : 0;
    ApplyNewCustomBoundsValue(DataToSlider(val));
}

void CustomBoundsNumericBinding::SetCustomBoundsNumericValue(double val) { SetValue(SliderToData(val)); }

const TypeInfo& PollingNumericBinding::StaticType() {
    static const auto type = TypeInfo::Make<PollingNumericBinding, NumericBinding>("PollingNumericBinding")
                                 .Field("Direction", &PollingNumericBinding::Direction)
                                 .Field("InitialValue", &PollingNumericBinding::InitialValue);
    return type;
}

void PollingNumericBinding::Start() {
    NumericBinding::Start();
    if (InitialValue == BindingInitialValue::TakeFromView) {
        _inited = true;
        double v = GetValue();
        _prevValue = v;
        SetValue(v);
    }
}

void PollingNumericBinding::Update() {
    if (!NeedsViewTracking(Direction)) return;
    double v = GetValue();
    if (std::fabs(v - _prevValue) > 1e-7) {
        _prevValue = v;
        SetValue(v);
    }
}

void PollingNumericBinding::ApplyNewValue(double val) {
    if (!_inited && InitialValue == BindingInitialValue::TakeFromView) return;
    _inited = true;
    if (NeedsViewUpdate(Direction)) {
        ApplyNewPollingValue(val);
        _prevValue = GetValue();
    }
}

const TypeInfo& PollingCustomBoundsNumericBinding::StaticType() {
    static const auto type =
        TypeInfo::Make<PollingCustomBoundsNumericBinding, CustomBoundsNumericBinding>("PollingCustomBoundsNumericBinding")
            .Field("Direction", &PollingCustomBoundsNumericBinding::Direction)
            .Field("InitialValue", &PollingCustomBoundsNumericBinding::InitialValue);
    return type;
}

void PollingCustomBoundsNumericBinding::Start() {
    CustomBoundsNumericBinding::Start();
    if (InitialValue == BindingInitialValue::TakeFromView) {
        _inited = true;
        double v = GetValue();
        _prevValue = v;
        SetCustomBoundsNumericValue(v);
    }
}

void PollingCustomBoundsNumericBinding::Update() {
    if (!NeedsViewTracking(Direction)) return;
    double v = GetValue();
    if (std::fabs(v - _prevValue) > 1e-7) {
        _prevValue = v;
        SetCustomBoundsNumericValue(v);
    }
}

void PollingCustomBoundsNumericBinding::ApplyNewCustomBoundsValue(double val) {
    if (!_inited && InitialValue == BindingInitialValue::TakeFromView) return;
    _inited = true;
    if (NeedsViewUpdate(Direction)) {
        ApplyNewPollingCustomBoundsValue(val);
        _prevValue = GetValue();
    }
}

const TypeInfo& AbstractProgressBar::StaticType() {
    static const auto type = TypeInfo::Make<AbstractProgressBar, engine::Component>("AbstractProgressBar")
                                 .Field("Direction", &AbstractProgressBar::Direction);
    return type;
}

const TypeInfo& ProgressBarBinding::StaticType() {
    static const auto type = TypeInfo::Make<ProgressBarBinding, CustomBoundsNumericBinding>("ProgressBarBinding")
                                 .Field("ProgressBar", &ProgressBarBinding::ProgressBar);
    return type;
}

void ProgressBarBinding::OnValidate() {
    SingleBinding::OnValidate();
    if (!ProgressBar && element()) ProgressBar = element()->GetComponent<AbstractProgressBar>();
}

void ProgressBarBinding::ApplyNewCustomBoundsValue(double val) {
    if (ProgressBar) ProgressBar->SetValue(static_cast<float>(val));
}

// ---------------------------------------------------------------- index, string, text

const TypeInfo& IndexActiveBinding::StaticType() {
    static const auto type = TypeInfo::Make<IndexActiveBinding, SingleBinding>("IndexActiveBinding");
    return type;
}

void IndexActiveBinding::Bind() {
    _property = FindTyped<Property<int32_t>>(*this, Path, ProcessedPath);
    IsPropertyFound = _property != nullptr;
    Listen(_property);
}

void IndexActiveBinding::Unbind() {
    Forget(_property);
    _property = nullptr;
}

void IndexActiveBinding::OnChange(bool forceChange) {
    if (IgnoreChanges && !forceChange) return;
    int index = _property ? _property->GetValue() : -1;
    if (index < 0) index = 0;
    Dispatch([this, index] { ApplyNewValue(index); });
}

const TypeInfo& StringBinding::StaticType() {
    static const auto type = TypeInfo::Make<StringBinding, SingleBinding>("StringBinding");
    return type;
}

void StringBinding::Bind() {
    _property = FillTextProperties(Path, ProcessedPath);
    IsPropertyFound = _property != nullptr;
    Listen(_property);
}

void StringBinding::Unbind() {
    Forget(_property);
    _property = nullptr;
}

namespace {
std::optional<std::string> PlainText(const TextValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) return fmt::format("{}", *d);
    return std::nullopt;
}
}  // namespace

void StringBinding::OnChange(bool forceChange) {
    if (IgnoreChanges && !forceChange) return;
    std::optional<std::string> text = _property ? PlainText(GetTextValue(_property)) : std::nullopt;
    Dispatch([this, text] { ApplyNewValue(text); });
}

void StringBinding::SetValue(const std::string& value) {
    if (!_property) return;
    IgnoreChanges = true;
    SetTextValue(_property, value);
    IgnoreChanges = false;
}

TextBinding::TextModifier TextBinding::I18NModifier;

const TypeInfo& TextBinding::StaticType() {
    static const auto type = TypeInfo::Make<TextBinding, SingleBinding>("TextBinding")
                                 .Field("Format", &TextBinding::Format)
                                 .Field("Modifier", &TextBinding::Modifier);
    return type;
}

void TextBinding::OnValidate() {
    if (Path.empty()) return;  // a text binding may only localise its format
    Path = Trim(Path);
    if (Path.find('.') == std::string::npos) ProcessedPath = "_private" + WithoutLeadingSlashes(Path) + "Property";
}

void TextBinding::Bind() {
    _property = FillTextProperties(Path, ProcessedPath);
    IsPropertyFound = _property != nullptr;
    Listen(_property);
}

void TextBinding::Unbind() {
    Forget(_property);
    _property = nullptr;
}

void TextBinding::OnChange(bool forceChange) {
    if (IgnoreChanges && !forceChange) return;
    if (!_localizedFormat) _localizedFormat = LocalizeFormat(Format, I18NModifier);
    std::string text = FormatValue(*_localizedFormat, _property ? GetTextValue(_property) : TextValue{});
    text = ModifierText(Modifier, text, CustomModifier);
    Dispatch([this, text = std::move(text)] { ApplyNewValue(text); });
}

void TextBinding::SetValue(const std::string& value) {
    if (!_property) return;
    IgnoreChanges = true;
    SetTextValue(_property, value);
    IgnoreChanges = false;
}

std::string TextBinding::LocalizeFormat(const std::string& text, const TextModifier& I18N) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t a = text.find('$', pos);
        if (a == std::string::npos) {
            out.append(text, pos, std::string::npos);
            return out;
        }
        out.append(text, pos, a - pos);
        size_t b = text.find('$', a + 1);
        if (b == std::string::npos) return out;  // an unmatched "$" cuts the rest
        if (b == a + 1) {
            out += '$';
        } else {
            std::string key = text.substr(a + 1, b - a - 1);
            out += I18N ? I18N(key) : key;
        }
        pos = b + 1;
    }
}

std::string TextBinding::ModifierText(::UIBinding::Modifier modifier, const std::string& text, const TextModifier& custom) {
    std::string out = text;
    switch (modifier) {
        case ::UIBinding::Modifier::ToUppercase:
            for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            break;
        case ::UIBinding::Modifier::ToLowercase:
            for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            break;
        case ::UIBinding::Modifier::Custom:
            if (custom) out = custom(text);
            break;
        case ::UIBinding::Modifier::None: break;
    }
    return out;
}

namespace {

std::string Grouped(const std::string& digits) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[static_cast<size_t>(i)];
    }
    return out;
}

std::string FormatOne(const TextValue& value, const std::string& pattern) {
    if (std::holds_alternative<std::monostate>(value)) return "";
    if (auto s = std::get_if<std::string>(&value)) return *s;
    const bool isInt = std::holds_alternative<int64_t>(value);
    const double d = isInt ? static_cast<double>(std::get<int64_t>(value)) : std::get<double>(value);
    if (pattern.empty()) return isInt ? std::to_string(std::get<int64_t>(value)) : fmt::format("{}", d);
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(pattern[0])));
    int digits = -1;
    if (pattern.size() > 1) {
        int n = 0;
        if (std::from_chars(pattern.data() + 1, pattern.data() + pattern.size(), n).ec == std::errc()) digits = n;
    }
    switch (kind) {
        case 'F': return fmt::format("{:.{}f}", d, digits < 0 ? 2 : digits);
        case 'D':
            if (isInt) {
                int64_t v = std::get<int64_t>(value);
                std::string body = std::to_string(v < 0 ? -v : v);
                while (static_cast<int>(body.size()) < digits) body = "0" + body;
                return (v < 0 ? "-" : "") + body;
            }
            break;
        case 'N': {
            std::string fixed = fmt::format("{:.{}f}", std::fabs(d), digits < 0 ? 2 : digits);
            size_t dot = fixed.find('.');
            std::string whole = fixed.substr(0, dot);
            std::string rest = dot == std::string::npos ? "" : fixed.substr(dot);
            return (d < 0 ? "-" : "") + Grouped(whole) + rest;
        }
        default: break;
    }
    return isInt ? std::to_string(std::get<int64_t>(value)) : fmt::format("{}", d);
}

}  // namespace

std::string TextBinding::FormatValue(const std::string& format, const TextValue& value) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '{') {
            if (i + 1 < format.size() && format[i + 1] == '{') {
                out += '{';
                ++i;
                continue;
            }
            size_t close = format.find('}', i);
            if (close == std::string::npos) {
                out.append(format, i, std::string::npos);
                break;
            }
            std::string item = format.substr(i + 1, close - i - 1);
            size_t colon = item.find(':');
            std::string index = Trim(item.substr(0, colon));
            std::string pattern = colon == std::string::npos ? "" : item.substr(colon + 1);
            size_t comma = index.find(',');  // alignment is not used by our formats
            if (comma != std::string::npos) index = Trim(index.substr(0, comma));
            if (index == "0") out += FormatOne(value, pattern);
            i = close;
        } else if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out += '}';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------- vectors and position

const TypeInfo& Vector2Binding::StaticType() {
    static const auto type = TypeInfo::Make<Vector2Binding, SingleBinding>("Vector2Binding");
    return type;
}


const TypeInfo& Vector3Binding::StaticType() {
    static const auto type = TypeInfo::Make<Vector3Binding, SingleBinding>("Vector3Binding");
    return type;
}


const TypeInfo& PollingVector3Binding::StaticType() {
    static const auto type = TypeInfo::Make<PollingVector3Binding, Vector3Binding>("PollingVector3Binding")
                                 .Field("Direction", &PollingVector3Binding::Direction)
                                 .Field("InitialValue", &PollingVector3Binding::InitialValue);
    return type;
}

void PollingVector3Binding::Start() {
    Vector3Binding::Start();
    if (InitialValue == BindingInitialValue::TakeFromView) {
        _inited = true;
        engine::Vector3 v = GetValue();
        _prevValue = v;
        SetValue(v);
    }
}

void PollingVector3Binding::Update() {
    if (!NeedsViewTracking(Direction)) return;
    engine::Vector3 v = GetValue();
    if (!((v - _prevValue).SqrLength() < 1e-10f)) {
        _prevValue = v;
        SetValue(v);
    }
}

void PollingVector3Binding::ApplyNewValue(engine::Vector3 newValue) {
    if (!_inited && InitialValue == BindingInitialValue::TakeFromView) return;
    _inited = true;
    if (NeedsViewUpdate(Direction)) {
        ApplyNewPollingValue(newValue);
        _prevValue = GetValue();
    }
}

const TypeInfo& PositionBinding::StaticType() {
    static const auto type = TypeInfo::Make<PositionBinding, PollingVector3Binding>("PositionBinding")
                                 .Field("Offset", &PositionBinding::Offset)
                                 .Field("Scale", &PositionBinding::Scale)
                                 .Field("Space", &PositionBinding::Space);
    return type;
}

engine::Vector3 PositionBinding::GetValue() {
    if (!element()) return {};
    return Space != 0 ? element()->LocalPosition() : element()->WorldPosition();
}

void PositionBinding::ApplyNewPollingValue(engine::Vector3 v) {
    if (!element()) return;
    engine::Vector3 p(v.x * Scale.x + Offset.x, v.y * Scale.y + Offset.y, v.z * Scale.z + Offset.z);
    if (Space != 0) element()->SetLocalPosition(p);
    else element()->SetWorldPosition(p);
}

// ---------------------------------------------------------------- collections

const TypeInfo& ItemCollectionBinding::StaticType() {
    static const auto type = TypeInfo::Make<ItemCollectionBinding, SingleBinding>("ItemCollectionBinding");
    return type;
}

void ItemCollectionBinding::OnValidate() {
    if (Path.empty()) {
        engine::log::Error("Path Is Null \n{0}", Utils::GetDisplayHierarchy(element()));
        return;
    }
    Path = Trim(Path);
    if (Path.find('.') == std::string::npos) ProcessedPath = "_private" + WithoutLeadingSlashes(Path);
}

void ItemCollectionBinding::Bind() {
    ::UIBinding::ModelView* mv = GetModelView(Path);
    Collection<>* c = mv ? mv->FindCollection(Path) : nullptr;
    if (!c) {
        IsPropertyFound = false;
        return;
    }
    _collection = c;
    c->OnItemInsert.Add(this, [this](int pos, ItemContext* item) { OnItemInsert(pos, item); });
    c->OnItemRemove.Add(this, [this](int pos) { OnItemRemove(pos); });
    c->OnItemsClear.Add(this, [this] { OnItemsClear(); });
    c->OnItemSelect.Add(this, [this](ItemContext* item) { OnItemSelect(item); });
    IsPropertyFound = true;
    for (int i = 0; i < c->Count(); ++i) OnItemInsert(i, c->GetBaseItem(i));
}

void ItemCollectionBinding::Unbind() {
    if (!_collection) return;
    _collection->OnItemInsert.Remove(this);
    _collection->OnItemRemove.Remove(this);
    _collection->OnItemsClear.Remove(this);
    _collection->OnItemSelect.Remove(this);
    _collection = nullptr;
    OnItemsClear();
}

// ---------------------------------------------------------------- commands

const TypeInfo& CommandBinding::StaticType() {
    static const auto type = TypeInfo::Make<CommandBinding, BaseBinding>("CommandBinding")
                                 .Field("Path", &CommandBinding::Path);
    return type;
}

void CommandBinding::OnValidate() {
    if (Path.empty()) {
        engine::log::Error("Path Is Null \n{0}", Utils::GetDisplayHierarchy(element()));
        return;
    }
    Path = Trim(Path);
}

const TypeInfo& ActionBinding::StaticType() {
    static const auto type = TypeInfo::Make<ActionBinding, CommandBinding>("ActionBinding");
    return type;
}

void ActionBinding::Bind() {
    ::UIBinding::ModelView* mv = GetModelView(Path);
    Action = mv ? mv->FindAction(Path) : nullptr;
    IsPropertyFound = static_cast<bool>(Action);
}

void ActionBinding::Unbind() { Action = nullptr; }

const TypeInfo& FuncBinding::StaticType() {
    static const auto type = TypeInfo::Make<FuncBinding, CommandBinding>("FuncBinding");
    return type;
}

void FuncBinding::Bind() {
    ::UIBinding::ModelView* mv = GetModelView(Path);
    Func = mv ? mv->FindFunc(Path) : nullptr;
    IsPropertyFound = static_cast<bool>(Func);
}

void FuncBinding::Unbind() { Func = nullptr; }

const TypeInfo& ParamsActionBinding::StaticType() {
    static const auto type = TypeInfo::Make<ParamsActionBinding, CommandBinding>("ParamsActionBinding")
                                 .Field("Params", &ParamsActionBinding::Params);
    return type;
}

void ParamsActionBinding::Bind() {
    ::UIBinding::ModelView* mv = GetModelView(Path);
    Action = mv ? mv->FindParamsAction(Path) : nullptr;
    IsPropertyFound = static_cast<bool>(Action);
    if (!Action || _paramsSeted) return;
    if (Args.size() != Params.size()) Args = engine::meta::Args(Params.size());
    for (size_t i = 0; i < Params.size(); ++i) {
        const Parameter& p = Params[i];
        switch (p.Type) {
            case SupportType::Int: {
                int32_t v = 0;
                if (!ParseNumber(p.Value, v))
                    engine::log::Error("Parameter {0} \"{1}\" is not an Int32 \n{2}", i, p.Value,
                                       Utils::GetDisplayHierarchy(element()));
                Args[i] = v;
                break;
            }
            case SupportType::Float: {
                float v = 0;
                if (!ParseNumber(p.Value, v))
                    engine::log::Error("Parameter {0} \"{1}\" is not a Single \n{2}", i, p.Value,
                                       Utils::GetDisplayHierarchy(element()));
                Args[i] = v;
                break;
            }
            case SupportType::String: Args[i] = p.Value; break;
            case SupportType::Vector3: Args[i] = Utils::StrToVector3(p.Value); break;
            case SupportType::Vector2: Args[i] = Utils::StrToVector2(p.Value); break;
            case SupportType::Vector4: Args[i] = Utils::StrToVector4(p.Value); break;
        }
    }
}

void ParamsActionBinding::Unbind() { Action = nullptr; }

void ParamsActionBinding::SetParams(engine::meta::Args ps) {
    Args = std::move(ps);
    _paramsSeted = true;
}

// ---------------------------------------------------------------- model views

const TypeInfo& RootModelView::StaticType() {
    static const auto type = TypeInfo::Make<RootModelView, ::UIBinding::ModelView>("RootModelView")
                                 .Field("DefaultContext", &RootModelView::DefaultContext);
    return type;
}

void RootModelView::Awake() {
    if (DefaultContext && !Context) Context = DefaultContext;
    OnValidate();
}

void RootModelView::SetContext(IContext* context, bool rewrite) {
    if (rewrite || !Context) Context = context;
}

namespace {
void AssignBindings(RootModelView* root, engine::Element* e) {
    for (auto* b : e->GetComponents<BaseBinding>()) {
        if (auto* single = dynamic_cast<SingleBinding*>(b); single && !single->Path.empty() && single->Path[0] == '/')
            continue;
        b->ModelView = b->Enabled() ? root : nullptr;
    }
    for (engine::Element* child : e->Children())
        if (!child->GetComponent<ModelView>()) AssignBindings(root, child);
}
}  // namespace

void RootModelView::OnValidate() {
    if (element()) AssignBindings(this, element());
}

const TypeInfo& ItemModelView::StaticType() {
    static const auto type = TypeInfo::Make<ItemModelView, ::UIBinding::ModelView>("ItemModelView");
    return type;
}

void ItemModelView::SetContext(ItemContext* c, int index) {
    Context = c;
    if (c) c->ItemModelView = this;
    CachePathPrefix = index;
    if (CachedBindings.empty()) CacheBinding();
    for (BaseBinding* b : CachedBindings) {
        b->ModelView = this;
        b->Unbind();
        b->Bind();
        b->OnChange(false);
        b->Binded = true;
    }
}

void ItemModelView::CacheBinding() {
    CachedBindings = element() ? element()->GetComponentsInChildren<BaseBinding>(true) : std::vector<BaseBinding*>{};
}

void ItemModelView::Toggle(bool value) {
    if (!element()) return;
    for (BaseBinding* b : element()->GetComponentsInChildren<BaseBinding>(true)) b->SetEnabled(value);
}

void PrepareAuthoredTree(engine::Element* root) {
    if (!root) return;
    for (BaseBinding* b : root->GetComponentsInChildren<BaseBinding>(true)) b->OnValidate();
    for (RootModelView* mv : root->GetComponentsInChildren<RootModelView>(true)) mv->OnValidate();
}

}  // namespace UIBinding

namespace engine::meta {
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
            err = "unknown key \"" + it.key() + "\" in a parameter";
            return false;
        }
    }
    out = p;
    return true;
}
}  // namespace engine::meta
