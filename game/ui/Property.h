#pragma once
// Observable view-model properties.
//
// `Property<>` is the untyped base (the subscriber list), `Property<T>` the typed property. A page
// declares `std::unique_ptr<Property<T>> _private<Name>Property` (or holds the property by value),
// created in its constructor, lists it in its member table, and offers a plain accessor pair
// <Name> whose setter calls SetValue(value, false). Bindings find the property by name and
// subscribe to OnChange.
//
// Property<std::string> holds a text that may also be "none" (std::nullopt): none → "" is a change.
#include "engine/base/Math.h"
#include "engine/base/Meta.h"
#include "game/ui/Event.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace UIBinding {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

template <class T = void>
class Property;

// Untyped base: the subscriber list.
template <>
class Property<void> : public engine::meta::Object {
public:
    using NotifyPropertyChanged = std::function<void(bool forceChange)>;

    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    Property() = default;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    // Subscribers (NotifyPropertyChanged) in subscription order, each known by a key.
    Event<bool> OnChange;

    // Calls every subscriber with forceChange; nothing when there is none.
    void ValueChanged(bool forceChange) { OnChange.Invoke(forceChange); }

    // True only when `type` is exactly the property's value type.
    virtual bool IsOfType(const std::type_info& type) const = 0;
    // Readable name of the value type, for messages.
    virtual std::string ValueTypeName() const = 0;
};

namespace detail {
template <class T> struct StoredValue { using type = T; };
template <> struct StoredValue<std::string> { using type = std::optional<std::string>; };

template <class T>
constexpr bool IsPlainValue = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, Color> ||
                              std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> ||
                              std::is_same_v<T, Vector4> || std::is_same_v<T, Quaternion>;

template <class V>
bool IsNone(const V& v) {
    if constexpr (std::is_pointer_v<V>) return v == nullptr;
    else if constexpr (requires { v.has_value(); }) return !v.has_value();
    else if constexpr (requires { v.get(); static_cast<bool>(v); }) return !static_cast<bool>(v);
    else return false;
}

template <class T>
std::string ValueName() {
    if constexpr (std::is_same_v<T, uint8_t>) return "Byte";
    else if constexpr (std::is_same_v<T, int16_t>) return "Int16";
    else if constexpr (std::is_same_v<T, Color>) return "Color";
    else if constexpr (std::is_same_v<T, Vector2>) return "Vector2";
    else if constexpr (std::is_same_v<T, Vector3>) return "Vector3";
    else if constexpr (std::is_same_v<T, Vector4>) return "Vector4";
    else if constexpr (std::is_same_v<T, Quaternion>) return "Quaternion";
    else return engine::meta::TypeNameOf<T>();
}
}  // namespace detail

template <class T>
class Property : public Property<void> {
public:
    using ValueType = typename detail::StoredValue<T>::type;

    static const engine::meta::TypeInfo& StaticType() {
        static const auto type =
            engine::meta::TypeInfo::Make<Property<T>, Property<void>>("Property<" + detail::ValueName<T>() + ">");
        return type;
    }
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    Property() : Value() {}
    explicit Property(ValueType value) : Value(std::move(value)) {}

    const ValueType& GetValue() const { return Value; }

    void SetValue(ValueType value, bool forceChange) {
        // A subscriber writing back while we notify is ignored unless it forces the change.
        if (_changing && !forceChange) return;
        // The mark is also cleared when a subscriber throws, so the property stays usable.
        struct Mark {
            bool& flag;
            ~Mark() { flag = false; }
        } mark{_changing};
        _changing = true;
        bool different;
        if (_isValue) {
            different = IsValueDifferent(value);
        } else {
            bool noneA = detail::IsNone(Value), noneB = detail::IsNone(value);
            different = noneA != noneB || (!noneA && IsClassDifferent(value));
        }
        if (different) {
            Value = std::move(value);
            ValueChanged(forceChange);
        }
    }

    bool IsOfType(const std::type_info& type) const override { return type == typeid(T); }
    std::string ValueTypeName() const override { return detail::ValueName<T>(); }

    // The generic rule for plain values: exact equality.
    virtual bool IsValueDifferent(const ValueType& value) const {
        if constexpr (requires { Value == value; }) return !(Value == value);
        else return true;
    }
    // The rule for texts and references (both known to be present): content or identity.
    virtual bool IsClassDifferent(const ValueType& value) const {
        if constexpr (requires { Value == value; }) return !(Value == value);
        else return true;
    }

protected:
    const bool _isValue = detail::IsPlainValue<T>;
    bool _changing = false;
    ValueType Value;
};

// ---------------------------------------------------------------- typed variants

namespace detail {
inline bool Approximately(float a, float b) {
    const float eps = std::numeric_limits<float>::denorm_min();
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), eps * 8);
}
}  // namespace detail

#define TQ_TYPED_PROPERTY_TABLE(Class, T)                                                                 \
    static const engine::meta::TypeInfo& StaticType() {                                                   \
        static const auto type = engine::meta::TypeInfo::Make<Class, Property<T>>(#Class);                \
        return type;                                                                                      \
    }                                                                                                     \
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }                          \
    using Property<T>::Property;

class BoolProperty : public Property<bool> {
public:
    TQ_TYPED_PROPERTY_TABLE(BoolProperty, bool)
    bool IsValueDifferent(const bool& v) const override { return Value != v; }
};

class ByteProperty : public Property<uint8_t> {
public:
    TQ_TYPED_PROPERTY_TABLE(ByteProperty, uint8_t)
    bool IsValueDifferent(const uint8_t& v) const override { return Value != v; }
};

class ShortProperty : public Property<int16_t> {
public:
    TQ_TYPED_PROPERTY_TABLE(ShortProperty, int16_t)
    bool IsValueDifferent(const int16_t& v) const override { return Value != v; }
};

class IntProperty : public Property<int32_t> {
public:
    TQ_TYPED_PROPERTY_TABLE(IntProperty, int32_t)
    bool IsValueDifferent(const int32_t& v) const override { return Value != v; }
};

class LongProperty : public Property<int64_t> {
public:
    TQ_TYPED_PROPERTY_TABLE(LongProperty, int64_t)
    bool IsValueDifferent(const int64_t& v) const override { return Value != v; }
};

class FloatProperty : public Property<float> {
public:
    TQ_TYPED_PROPERTY_TABLE(FloatProperty, float)
    bool IsValueDifferent(const float& v) const override { return !detail::Approximately(Value, v); }
};

class DoubleProperty : public Property<double> {
public:
    TQ_TYPED_PROPERTY_TABLE(DoubleProperty, double)
    bool IsValueDifferent(const double& v) const override {
        return !detail::Approximately(static_cast<float>(Value), static_cast<float>(v));
    }
};

class ColorProperty : public Property<Color> {
public:
    TQ_TYPED_PROPERTY_TABLE(ColorProperty, Color)
    bool IsValueDifferent(const Color& v) const override {
        Vector4 d(Value.r - v.r, Value.g - v.g, Value.b - v.b, Value.a - v.a);
        return !(d.SqrLength() < 1e-10f);
    }
};

class Vector2Property : public Property<Vector2> {
public:
    TQ_TYPED_PROPERTY_TABLE(Vector2Property, Vector2)
    bool IsValueDifferent(const Vector2& v) const override { return !((Value - v).SqrLength() < 1e-10f); }
};

class Vector3Property : public Property<Vector3> {
public:
    TQ_TYPED_PROPERTY_TABLE(Vector3Property, Vector3)
    bool IsValueDifferent(const Vector3& v) const override { return !((Value - v).SqrLength() < 1e-10f); }
};

class Vector4Property : public Property<Vector4> {
public:
    TQ_TYPED_PROPERTY_TABLE(Vector4Property, Vector4)
    bool IsValueDifferent(const Vector4& v) const override { return !((Value - v).SqrLength() < 1e-10f); }
};

class QuaternionProperty : public Property<Quaternion> {
public:
    TQ_TYPED_PROPERTY_TABLE(QuaternionProperty, Quaternion)
    bool IsValueDifferent(const Quaternion& v) const override {
        return !(Quaternion::Dot(Value, v) > 1.0f - 1e-6f);
    }
};

#undef TQ_TYPED_PROPERTY_TABLE

}  // namespace UIBinding
