// The value bindings: numeric families, index, string and text (with its format patterns),
// vectors and positions.
#include "game/ui/BindingHelpers.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace UIBinding {

using engine::meta::Access;
using engine::meta::TypeInfo;
using namespace binding_detail;

// ---------------------------------------------------------------- numeric families

const TypeInfo& NumericBinding::StaticType() {
    static const auto type = TypeInfo::Make<NumericBinding, SingleBinding>("NumericBinding");
    return type;
}

// The lookup may find nothing. The null pointer is then kept, IsPropertyFound records it, and
// OnChange and SetValue test for it.
void NumericBinding::Bind() {
    _property = FillNumericProperties(Path, ProcessedPath);
    IsPropertyFound = _property != nullptr;
    Listen(_property);
}

// Forget needs the same pointer that Bind gave to Listen, so it runs before the pointer is
// cleared. Afterwards OnChange delivers 0 and SetValue does nothing.
void NumericBinding::Unbind() {
    Forget(_property);
    _property = nullptr;
}

// Carries the model value to the view. A change reported while SetValue is writing is dropped,
// unless forceChange is set. Without a property the view receives 0.
void NumericBinding::OnChange(bool forceChange) {
    if (IgnoreChanges && !forceChange) return;
    const double v = _property ? GetNumericValue(_property) : 0.0;
    // The value is read before Dispatch and captured by copy, so ApplyNewValue gets the number as
    // it was at the time of this change.
    Dispatch([this, v] { ApplyNewValue(v); });
}

// Carries a view value to the model. IgnoreChanges stays set during the write, so that a change
// reported meanwhile does not come back through OnChange and overwrite the view that has just
// supplied the value.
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

// The bounds are listened to like the value itself, because a new Min or Max moves the slider even
// when the value stays the same. IsPropertyFound still speaks only for the value: the base sets
// it, and a missing bound does not alter it.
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

// Maps the data range to 0..1: with Min 10 and Max 50, data 30 gives (30 - 10) / 40 = 0.5. The
// result is not clamped, so data 60 gives 1.25.
double CustomBoundsNumericBinding::DataToSlider(double data) const {
    // denorm_min is the smallest positive double, so this holds only when the bounds are equal,
    // and it keeps the division below from dividing by zero.
    if (std::fabs(Max - Min) < std::numeric_limits<double>::denorm_min()) return 0;
    return (data - Min) / (Max - Min);
}

// The inverse of DataToSlider: with Min 10 and Max 50, slider 0.5 gives 10 + 40 * 0.5 = 30.
double CustomBoundsNumericBinding::SliderToData(double slider) const {
    if (std::fabs(Max - Min) < std::numeric_limits<double>::denorm_min()) return 0;
    return Min + (Max - Min) * slider;
}

// Both bounds are refreshed before the value is scaled, since DataToSlider reads the Min and Max
// fields. A bound with a path takes its property's value, or 0 when the property was not found,
// and this replaces the number set in the scene. A bound without a path keeps its field.
void CustomBoundsNumericBinding::ApplyNewValue(double val) {
    if (!MaxPath.empty()) Max = _maxProperty ? GetNumericValue(_maxProperty) : 0;
    if (!MinPath.empty()) Min = _minProperty ? GetNumericValue(_minProperty) : 0;
    ApplyNewCustomBoundsValue(DataToSlider(val));
}

// Scales with the Min and Max left by the latest ApplyNewValue; the bound properties are not read
// again here.
void CustomBoundsNumericBinding::SetCustomBoundsNumericValue(double val) { SetValue(SliderToData(val)); }

const TypeInfo& PollingNumericBinding::StaticType() {
    static const auto type = TypeInfo::Make<PollingNumericBinding, NumericBinding>("PollingNumericBinding")
                                 .Field("Direction", &PollingNumericBinding::Direction)
                                 .Field("InitialValue", &PollingNumericBinding::InitialValue);
    return type;
}

// With TakeFromView the view's first value goes to the model, whatever Direction says. _inited is
// set here because ApplyNewValue turns model values away until then, which keeps the model from
// overwriting the view before it has been read.
void PollingNumericBinding::Start() {
    NumericBinding::Start();
    if (InitialValue == BindingInitialValue::TakeFromView) {
        _inited = true;
        double v = GetValue();
        _prevValue = v;
        SetValue(v);
    }
}

// Compares the view with the last value seen and writes to the model only on a difference above
// 1e-7, so an idle view causes no writes. _prevValue is updated first, so the same change is not
// sent again on the next call.
void PollingNumericBinding::Update() {
    if (!NeedsViewTracking(Direction)) return;
    double v = GetValue();
    if (std::fabs(v - _prevValue) > 1e-7) {
        _prevValue = v;
        SetValue(v);
    }
}

// Model values that arrive before Start has taken the view's value are dropped when InitialValue
// is TakeFromView; in the other modes the first one is accepted and marks the binding as
// initialised.
void PollingNumericBinding::ApplyNewValue(double val) {
    if (!_inited && InitialValue == BindingInitialValue::TakeFromView) return;
    _inited = true;
    if (NeedsViewUpdate(Direction)) {
        ApplyNewPollingValue(val);
        // Read back from the view instead of copying val, because a view may round or clamp. If it
        // turned 0.123 into 0.12 and 0.123 were remembered, the next Update would take the gap for
        // user input and write 0.12 to the model.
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

// Works like PollingNumericBinding::Start, except that the view's value is a slider position and
// is converted to the data range before it is written.
void PollingCustomBoundsNumericBinding::Start() {
    CustomBoundsNumericBinding::Start();
    if (InitialValue == BindingInitialValue::TakeFromView) {
        _inited = true;
        double v = GetValue();
        _prevValue = v;
        SetCustomBoundsNumericValue(v);
    }
}

// Both v and _prevValue are slider positions, so the 1e-7 threshold applies to the scaled value:
// with a range of 1000 it corresponds to a data step of 0.0001.
void PollingCustomBoundsNumericBinding::Update() {
    if (!NeedsViewTracking(Direction)) return;
    double v = GetValue();
    if (std::fabs(v - _prevValue) > 1e-7) {
        _prevValue = v;
        SetCustomBoundsNumericValue(v);
    }
}

// The value arrives already scaled. The check for TakeFromView sits here and not in ApplyNewValue,
// so Min and Max are refreshed even when the value itself is dropped, and Start can then convert
// with current bounds.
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

// A bar assigned in the scene is kept; only an empty field is filled from the same element.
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

// A missing property and a negative index both end up as index 0, so ApplyNewValue does not
// receive a negative number.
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
// Numbers become text without any pattern: 42 gives "42" and 0.1 gives "0.1". A value that holds
// none of the three kinds gives nullopt, which lets ApplyNewValue tell "no value" from an empty
// string.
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

// Same guard as in NumericBinding::SetValue: a change reported during the write is not sent back
// to the view.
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
    // A path without a dot gets a second candidate name: "Gold" gives "_privateGoldProperty". For
    // a dotted path ProcessedPath is left as it was.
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

// The order matters. The format is localised first, so a translation may itself contain "{0}",
// while a "$" inside the value is left alone. The modifier comes last and therefore changes the
// fixed text as well as the value.
void TextBinding::OnChange(bool forceChange) {
    if (IgnoreChanges && !forceChange) return;
    // Localised on first use and then reused, so a later change to Format or I18NModifier has no
    // effect here while the cached text is set.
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

// Replaces each $key$ with its translation: "$gold$: {0}" becomes the text for "gold" followed by
// ": {0}". "$$" stands for one "$", and without a translator the key itself is used.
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
        // Scanning goes on behind the closing "$", so keys inside a translated text are not
        // expanded.
        pos = b + 1;
    }
}

std::string TextBinding::ModifierText(::UIBinding::Modifier modifier, const std::string& text, const TextModifier& custom) {
    std::string out = text;
    switch (modifier) {
        case ::UIBinding::Modifier::ToUppercase:
            // Works byte by byte. The cast to unsigned char is required, since toupper is
            // undefined for negative values other than EOF.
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

// A comma goes in front of a digit when the digits left, itself included, are a multiple of three.
// "1234567" gets one at i = 1 (six left) and at i = 4 (three left), giving "1,234,567". The test i
// > 0 keeps "123" from starting with a comma.
std::string Grouped(const std::string& digits) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[static_cast<size_t>(i)];
    }
    return out;
}

// Formats one value by a letter in either case and an optional digit count. Strings ignore the
// pattern, and an absent value gives empty text. Unknown letters, and D with a non-integer, fall
// through to the plain form at the end.
std::string FormatOne(const TextValue& value, const std::string& pattern) {
    if (std::holds_alternative<std::monostate>(value)) return "";
    if (auto s = std::get_if<std::string>(&value)) return *s;
    const bool isInt = std::holds_alternative<int64_t>(value);
    const double d = isInt ? static_cast<double>(std::get<int64_t>(value)) : std::get<double>(value);
    if (pattern.empty()) return isInt ? std::to_string(std::get<int64_t>(value)) : fmt::format("{}", d);
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(pattern[0])));
    // -1 means that no count was given; F and N then use two decimals, and D adds no padding.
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
                // The sign is split off before padding, so the count covers digits only: D5 turns
                // -42 into "-00042".
                std::string body = std::to_string(v < 0 ? -v : v);
                while (static_cast<int>(body.size()) < digits) body = "0" + body;
                return (v < 0 ? "-" : "") + body;
            }
            break;
        case 'N': {
            // Only the whole part is grouped: N2 turns 1234567.891 into "1234567.89", which splits
            // into "1234567" and ".89" and gives "1,234,567.89". With N0 there is no dot, so the
            // entire text is the whole part.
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

// Expands "{0}" and "{0:pattern}" with the single value: "{0:N0} gold" with 1234 gives "1,234
// gold". Doubled braces stand for one brace, a lone "}" is copied, and an opening brace that is
// not closed is copied with all that follows it.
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
            // For "{0,5:F1}" the index part is "0,5"; cutting at the comma leaves "0", and the
            // width 5 is dropped.
            if (comma != std::string::npos) index = Trim(index.substr(0, comma));
            // There is only one value, so an item with another index adds nothing to the text.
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

// The view's vector is taken first and then written to the model, as in
// PollingNumericBinding::Start.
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
    // The squared limit 1e-10 equals a distance of 0.00001. Because the test is negated, a NaN
    // component counts as a change; with a plain ">" it would not.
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
        // The vector is read back from the view, so that a view which adjusts what it is given
        // does not look moved at the next Update.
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

// Any nonzero Space means local coordinates, 0 means world coordinates. ApplyNewPollingValue makes
// the same choice, so the read-back there compares like with like.
engine::Vector3 PositionBinding::GetValue() {
    if (!element()) return {};
    return Space != 0 ? element()->LocalPosition() : element()->WorldPosition();
}

void PositionBinding::ApplyNewPollingValue(engine::Vector3 v) {
    if (!element()) return;
    // Scale is applied before Offset: x = 3 with Scale 2 and Offset 10 gives 16.
    engine::Vector3 p(v.x * Scale.x + Offset.x, v.y * Scale.y + Offset.y, v.z * Scale.z + Offset.z);
    if (Space != 0) element()->SetLocalPosition(p);
    else element()->SetWorldPosition(p);
}

}  // namespace UIBinding
