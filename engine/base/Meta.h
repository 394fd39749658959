#pragma once
// Member reflection: every class that is looked up by name (view models, components in scene
// files, list rows filled by tag) declares its members once, in one static table next to the
// class:
//
//   class LevelPage : public engine::meta::Object {
//   public:
//       static const engine::meta::TypeInfo& StaticType();
//       const engine::meta::TypeInfo& Type() const override { return StaticType(); }
//       ...
//   };
//
//   const engine::meta::TypeInfo& LevelPage::StaticType() {
//       static const auto type = engine::meta::TypeInfo::Make<LevelPage, BasePage>("LevelPage")
//           .Field("_privateLevelTextProperty", &LevelPage::_privateLevelTextProperty, Access::NonPublic)
//           .Accessor("AnswerBtnCollection", &LevelPage::AnswerBtnCollection)
//           .Method("NextLevel_Btn_Fun", &LevelPage::NextLevel_Btn_Fun);
//       return type;
//   }
//
// Lookups search the class's own table first, then its base classes' tables. They can be narrowed
// by visibility and by instance/static:
//
//   const Access priv = Access::NonPublic;
//   type.FindField("_privateLevelTextProperty", &priv, Scope::Instance);
//   type.FindAccessor("AnswerBtnCollection", nullptr, Scope::Any);
//   type.FindMethods("NextLevel_Btn_Fun");   // all of that name: a caller wanting one checks the count
//
// A member whose type is (a pointer to) a class with a table names that table through
// MemberInfo::ObjectType(), so a caller can tell which kind of component or element it wants.
//
// Values travel as std::any. A member whose type derives from Object (held by value, raw
// pointer, unique_ptr or shared_ptr) is handed out as `Object*` (null when empty), so callers can
// test its kind with dynamic_cast; every other member is handed out as a copy of its value.
#include <nlohmann/json.hpp>

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace engine::meta {

class TypeInfo;

// Root of every class with a member table.
class Object {
public:
    virtual ~Object() = default;
    virtual const TypeInfo& Type() const;
    static const TypeInfo& StaticType();
};

enum class Access { Public, NonPublic };
enum class Scope { Any, Instance, Static };

// The three command shapes, and Other for a method registered only so that a lookup can tell
// that a name exists with a shape nobody can call.
enum class MethodShape { Action, Func, ParamsAction, Other };

using Args = std::vector<std::any>;

// Readable name of a C++ type, for log messages. Registered classes use their table's name.
std::string Demangle(const char* mangled);
// Demangled class name without its namespaces ("engine::gui::Image" → "Image").
std::string ShortClassName(const char* mangled);
template <class T>
std::string TypeNameOf();

// JSON conversion of member values, used by the scene loader. Specialise for your own value
// types: `template <> struct JsonValue<Color> { static bool Read(const json&, Color&, std::string& err); };`
template <class T, class = void>
struct JsonValue {
    static constexpr bool supported = false;
};

namespace detail {
template <class T> struct IsSmartPtr : std::false_type {};
template <class T> struct IsSmartPtr<std::shared_ptr<T>> : std::true_type { using Elem = T; };
template <class T> struct IsSmartPtr<std::unique_ptr<T>> : std::true_type { using Elem = T; };

template <class T>
constexpr bool IsObjectValue = std::is_base_of_v<Object, T>;
template <class T>
constexpr bool IsObjectPtr = std::is_pointer_v<T> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>;
template <class T>
constexpr bool IsObjectSmart = [] {
    if constexpr (IsSmartPtr<T>::value) return std::is_base_of_v<Object, typename IsSmartPtr<T>::Elem>;
    else return false;
}();

// The class behind a member type: T itself, the pointee of T*, the element of a smart pointer.
template <class T> struct Pointee { using type = T; };
template <class T> struct Pointee<T*> { using type = std::remove_cv_t<T>; };
template <class T> struct Pointee<std::shared_ptr<T>> { using type = std::remove_cv_t<T>; };
template <class T> struct Pointee<std::unique_ptr<T>> { using type = std::remove_cv_t<T>; };
}  // namespace detail

// Whether values of T travel as Object*.
template <class T>
constexpr bool IsObjectLike = detail::IsObjectValue<T> || detail::IsObjectPtr<T> || detail::IsObjectSmart<T>;

template <class T>
std::any ToAny(T& value) {
    if constexpr (detail::IsObjectValue<T>) return std::any(static_cast<Object*>(&value));
    else if constexpr (detail::IsObjectPtr<T>) return std::any(static_cast<Object*>(const_cast<std::remove_cv_t<std::remove_pointer_t<T>>*>(value)));
    else if constexpr (detail::IsObjectSmart<T>) return std::any(static_cast<Object*>(value.get()));
    else return std::any(value);
}

// Assigns an any to a T. Object pointers are checked with dynamic_cast; arithmetic values convert
// between each other. Smart pointers and Object values cannot be assigned from a raw Object*.
template <class T>
bool FromAny(const std::any& a, T& out) {
    if constexpr (detail::IsObjectPtr<T>) {
        using Elem = std::remove_cv_t<std::remove_pointer_t<T>>;
        if (!a.has_value()) { out = nullptr; return true; }
        if (auto p = std::any_cast<Object*>(&a)) {
            if (*p == nullptr) { out = nullptr; return true; }
            if (auto typed = dynamic_cast<Elem*>(*p)) { out = typed; return true; }
            return false;
        }
        if (auto p = std::any_cast<Elem*>(&a)) { out = *p; return true; }
        return false;
    } else if constexpr (detail::IsObjectValue<T> || detail::IsObjectSmart<T>) {
        (void)a; (void)out;
        return false;
    } else if constexpr (std::is_copy_assignable_v<T>) {
        if (auto p = std::any_cast<T>(&a)) { out = *p; return true; }
        if constexpr (std::is_arithmetic_v<T>) {
            if (auto p = std::any_cast<int>(&a)) { out = static_cast<T>(*p); return true; }
            if (auto p = std::any_cast<int64_t>(&a)) { out = static_cast<T>(*p); return true; }
            if (auto p = std::any_cast<float>(&a)) { out = static_cast<T>(*p); return true; }
            if (auto p = std::any_cast<double>(&a)) { out = static_cast<T>(*p); return true; }
            if (auto p = std::any_cast<bool>(&a)) { out = static_cast<T>(*p); return true; }
        }
        return false;
    } else {
        return false;
    }
}

// A member variable or a read/write accessor.
struct MemberInfo {
    std::string name;
    Access access = Access::Public;
    bool isStatic = false;
    bool isField = true;          // member variable, or accessor
    std::type_index type = typeid(void);
    std::string typeName;
    bool objectLike = false;      // values travel as Object*
    std::function<std::any(Object*)> get;                 // obj is null for statics
    std::function<bool(Object*, const std::any&)> set;    // empty when read-only
    std::function<bool(Object*, const nlohmann::json&, std::string&)> setJson;  // empty when T has no JsonValue
    std::function<bool(Object* from, Object* to)> copy;   // copies the value (used by Instantiate); empty for object-like
    // For object-like members of a class with a table: that table (looked up when asked, so
    // tables of classes that point at each other can be built in any order).
    const TypeInfo& (*objectType)() = nullptr;

    bool Readable() const { return static_cast<bool>(get); }
    bool Writable() const { return static_cast<bool>(set); }
    const TypeInfo* ObjectType() const { return objectType ? &objectType() : nullptr; }
    // The table's name for members of classes with a table, else typeName.
    std::string TypeName() const;
};

struct MethodInfo {
    std::string name;
    Access access = Access::Public;
    bool isStatic = false;
    MethodShape shape = MethodShape::Other;
    // Action: returns an empty any. Func: returns a bool. ParamsAction: receives the array.
    std::function<std::any(Object*, const Args&)> invoke;
};

class TypeInfo {
public:
    explicit TypeInfo(std::string name, const TypeInfo* base = nullptr);

    // Starts the table of C with the base class B (B's own StaticType() table is inherited).
    template <class C, class B = void>
    static TypeInfo Make(std::string name) {
        if constexpr (std::is_void_v<B>) return TypeInfo(std::move(name), nullptr);
        else return TypeInfo(std::move(name), &B::StaticType());
    }

    const std::string& Name() const { return name_; }
    const TypeInfo* Base() const { return base_; }
    bool IsA(const TypeInfo& other) const;

    // Own members only, in declaration order.
    const std::vector<MemberInfo>& Members() const { return members_; }
    const std::vector<MethodInfo>& Methods() const { return methods_; }

    // Searches this class, then the base classes. `access` null means any visibility.
    const MemberInfo* FindField(std::string_view name, const Access* access = nullptr, Scope scope = Scope::Any) const;
    const MemberInfo* FindAccessor(std::string_view name, const Access* access = nullptr, Scope scope = Scope::Any) const;
    // Every method of that name in this class and its bases (most derived first; a derived
    // method hides a base method of the same name and shape).
    std::vector<const MethodInfo*> FindMethods(std::string_view name) const;
    std::vector<const MethodInfo*> FindMethods(std::string_view name, const Access* access, Scope scope) const;

    // ---- building the table ----
    template <class C, class T>
    TypeInfo& Field(std::string name, T C::*member, Access access = Access::Public);

    template <class T>
    TypeInfo& StaticField(std::string name, T* member, Access access = Access::Public);

    // Read-only accessor: getter is callable as T(C&).
    template <class C, class G>
    TypeInfo& Accessor(std::string name, G getter, Access access = Access::Public);
    // Read/write accessor: setter is callable as void(C&, T).
    template <class C, class G, class S>
    TypeInfo& Accessor(std::string name, G getter, S setter, Access access = Access::Public);
    // Static read accessor: getter is callable as T().
    template <class G>
    TypeInfo& StaticAccessor(std::string name, G getter, Access access = Access::Public);
    // Static read/write accessor: setter is callable as void(T).
    template <class G, class S>
    TypeInfo& StaticAccessor(std::string name, G getter, S setter, Access access = Access::Public);

    template <class C>
    TypeInfo& Method(std::string name, void (C::*m)(), Access access = Access::Public);
    template <class C>
    TypeInfo& Method(std::string name, bool (C::*m)(), Access access = Access::Public);
    template <class C>
    TypeInfo& Method(std::string name, void (C::*m)(const Args&), Access access = Access::Public);
    template <class C>
    TypeInfo& Method(std::string name, void (C::*m)() const, Access access = Access::Public);
    template <class C>
    TypeInfo& Method(std::string name, bool (C::*m)() const, Access access = Access::Public);
    template <class C>
    TypeInfo& Method(std::string name, void (C::*m)(const Args&) const, Access access = Access::Public);
    TypeInfo& StaticMethod(std::string name, void (*m)(), Access access = Access::Public);
    TypeInfo& StaticMethod(std::string name, bool (*m)(), Access access = Access::Public);
    TypeInfo& StaticMethod(std::string name, void (*m)(const Args&), Access access = Access::Public);
    // A method of some other signature: known by name, callable by nobody through the table.
    TypeInfo& OtherMethod(std::string name, Access access = Access::Public, bool isStatic = false);

private:
    template <class C, class T>
    static T* MemberPtr(Object* obj, T C::*member) {
        auto* c = dynamic_cast<C*>(obj);
        return c ? &(c->*member) : nullptr;
    }
    template <class T>
    static void FillValueOps(MemberInfo& info);

    std::string name_;
    const TypeInfo* base_;
    std::vector<MemberInfo> members_;
    std::vector<MethodInfo> methods_;
};

// ---------------------------------------------------------------- implementation

template <class T>
std::string TypeNameOf() {
    // Classes with a table go by their class name without namespaces: asking the table itself here
    // would recurse when two tables point at each other. MemberInfo::TypeName() gives the table's.
    if constexpr (std::is_base_of_v<Object, T>) return ShortClassName(typeid(T).name());
    else if constexpr (std::is_same_v<T, std::string>) return "String";
    else if constexpr (std::is_same_v<T, bool>) return "Boolean";
    else if constexpr (std::is_same_v<T, int32_t>) return "Int32";
    else if constexpr (std::is_same_v<T, int64_t>) return "Int64";
    else if constexpr (std::is_same_v<T, float>) return "Single";
    else if constexpr (std::is_same_v<T, double>) return "Double";
    else if constexpr (std::is_pointer_v<T>) return TypeNameOf<std::remove_cv_t<std::remove_pointer_t<T>>>();
    else if constexpr (detail::IsSmartPtr<T>::value) return TypeNameOf<typename detail::IsSmartPtr<T>::Elem>();
    else return Demangle(typeid(T).name());
}

template <class T>
void TypeInfo::FillValueOps(MemberInfo& info) {
    info.type = typeid(T);
    info.typeName = TypeNameOf<T>();
    info.objectLike = IsObjectLike<T>;
    if constexpr (IsObjectLike<T>) {
        using P = typename detail::Pointee<T>::type;
        if constexpr (requires { { P::StaticType() } -> std::same_as<const TypeInfo&>; }) info.objectType = &P::StaticType;
    }
}

template <class C, class T>
TypeInfo& TypeInfo::Field(std::string name, T C::*member, Access access) {
    MemberInfo info;
    info.name = std::move(name);
    info.access = access;
    info.isField = true;
    FillValueOps<T>(info);
    info.get = [member](Object* obj) -> std::any {
        T* p = MemberPtr(obj, member);
        return p ? ToAny(*p) : std::any();
    };
    if constexpr (!std::is_const_v<T>) {
        if constexpr (!detail::IsObjectValue<T> && !detail::IsObjectSmart<T> && std::is_copy_assignable_v<T>) {
            info.set = [member](Object* obj, const std::any& v) {
                T* p = MemberPtr(obj, member);
                return p && FromAny(v, *p);
            };
        }
        if constexpr (JsonValue<T>::supported) {
            info.setJson = [member](Object* obj, const nlohmann::json& j, std::string& err) {
                T* p = MemberPtr(obj, member);
                if (!p) { err = "object of the wrong kind"; return false; }
                return JsonValue<T>::Read(j, *p, err);
            };
        }
        if constexpr (!IsObjectLike<T> && std::is_copy_assignable_v<T>) {
            info.copy = [member](Object* from, Object* to) {
                T* a = MemberPtr(from, member);
                T* b = MemberPtr(to, member);
                if (!a || !b) return false;
                *b = *a;
                return true;
            };
        }
    }
    members_.push_back(std::move(info));
    return *this;
}

template <class T>
TypeInfo& TypeInfo::StaticField(std::string name, T* member, Access access) {
    MemberInfo info;
    info.name = std::move(name);
    info.access = access;
    info.isStatic = true;
    info.isField = true;
    FillValueOps<T>(info);
    info.get = [member](Object*) -> std::any { return ToAny(*member); };
    if constexpr (!std::is_const_v<T> && !detail::IsObjectValue<T> && !detail::IsObjectSmart<T> && std::is_copy_assignable_v<T>)
        info.set = [member](Object*, const std::any& v) { return FromAny(v, *member); };
    members_.push_back(std::move(info));
    return *this;
}

template <class C, class G>
TypeInfo& TypeInfo::Accessor(std::string name, G getter, Access access) {
    using T = std::remove_cvref_t<std::invoke_result_t<G, C&>>;
    MemberInfo info;
    info.name = std::move(name);
    info.access = access;
    info.isField = false;
    FillValueOps<T>(info);
    info.get = [getter](Object* obj) -> std::any {
        auto* c = dynamic_cast<C*>(obj);
        if (!c) return std::any();
        if constexpr (std::is_lvalue_reference_v<std::invoke_result_t<G, C&>>) {
            auto& ref = std::invoke(getter, *c);
            return ToAny(const_cast<T&>(ref));
        } else {
            T value = std::invoke(getter, *c);
            return ToAny(value);
        }
    };
    members_.push_back(std::move(info));
    return *this;
}

template <class C, class G, class S>
TypeInfo& TypeInfo::Accessor(std::string name, G getter, S setter, Access access) {
    Accessor<C>(name, getter, access);
    using T = std::remove_cvref_t<std::invoke_result_t<G, C&>>;
    MemberInfo& info = members_.back();
    info.set = [setter](Object* obj, const std::any& v) {
        auto* c = dynamic_cast<C*>(obj);
        if (!c) return false;
        T value{};
        if (!FromAny(v, value)) return false;
        std::invoke(setter, *c, value);
        return true;
    };
    if constexpr (JsonValue<T>::supported) {
        info.setJson = [setter](Object* obj, const nlohmann::json& j, std::string& err) {
            auto* c = dynamic_cast<C*>(obj);
            if (!c) { err = "object of the wrong kind"; return false; }
            T value{};
            if (!JsonValue<T>::Read(j, value, err)) return false;
            std::invoke(setter, *c, value);
            return true;
        };
    }
    if constexpr (!IsObjectLike<T>) {
        info.copy = [getter, setter](Object* from, Object* to) {
            auto* a = dynamic_cast<C*>(from);
            auto* b = dynamic_cast<C*>(to);
            if (!a || !b) return false;
            std::invoke(setter, *b, T(std::invoke(getter, *a)));
            return true;
        };
    }
    return *this;
}

template <class G>
TypeInfo& TypeInfo::StaticAccessor(std::string name, G getter, Access access) {
    using T = std::remove_cvref_t<std::invoke_result_t<G>>;
    MemberInfo info;
    info.name = std::move(name);
    info.access = access;
    info.isStatic = true;
    info.isField = false;
    FillValueOps<T>(info);
    info.get = [getter](Object*) -> std::any {
        if constexpr (std::is_lvalue_reference_v<std::invoke_result_t<G>>) {
            auto& ref = getter();
            return ToAny(const_cast<T&>(ref));
        } else {
            T value = getter();
            return ToAny(value);
        }
    };
    members_.push_back(std::move(info));
    return *this;
}

template <class G, class S>
TypeInfo& TypeInfo::StaticAccessor(std::string name, G getter, S setter, Access access) {
    StaticAccessor(name, getter, access);
    using T = std::remove_cvref_t<std::invoke_result_t<G>>;
    members_.back().set = [setter](Object*, const std::any& v) {
        T value{};
        if (!FromAny(v, value)) return false;
        setter(value);
        return true;
    };
    return *this;
}

template <class C>
TypeInfo& TypeInfo::Method(std::string name, void (C::*m)() const, Access access) {
    methods_.push_back({std::move(name), access, false, MethodShape::Action, [m](Object* obj, const Args&) -> std::any {
                            if (auto* c = dynamic_cast<C*>(obj)) (c->*m)();
                            return {};
                        }});
    return *this;
}

template <class C>
TypeInfo& TypeInfo::Method(std::string name, bool (C::*m)() const, Access access) {
    methods_.push_back({std::move(name), access, false, MethodShape::Func, [m](Object* obj, const Args&) -> std::any {
                            auto* c = dynamic_cast<C*>(obj);
                            return std::any(c ? (c->*m)() : false);
                        }});
    return *this;
}

template <class C>
TypeInfo& TypeInfo::Method(std::string name, void (C::*m)(const Args&) const, Access access) {
    methods_.push_back({std::move(name), access, false, MethodShape::ParamsAction, [m](Object* obj, const Args& args) -> std::any {
                            if (auto* c = dynamic_cast<C*>(obj)) (c->*m)(args);
                            return {};
                        }});
    return *this;
}

template <class C>
TypeInfo& TypeInfo::Method(std::string name, void (C::*m)(), Access access) {
    methods_.push_back({std::move(name), access, false, MethodShape::Action, [m](Object* obj, const Args&) -> std::any {
                            if (auto* c = dynamic_cast<C*>(obj)) (c->*m)();
                            return {};
                        }});
    return *this;
}

template <class C>
TypeInfo& TypeInfo::Method(std::string name, bool (C::*m)(), Access access) {
    methods_.push_back({std::move(name), access, false, MethodShape::Func, [m](Object* obj, const Args&) -> std::any {
                            auto* c = dynamic_cast<C*>(obj);
                            return std::any(c ? (c->*m)() : false);
                        }});
    return *this;
}

template <class C>
TypeInfo& TypeInfo::Method(std::string name, void (C::*m)(const Args&), Access access) {
    methods_.push_back({std::move(name), access, false, MethodShape::ParamsAction, [m](Object* obj, const Args& args) -> std::any {
                            if (auto* c = dynamic_cast<C*>(obj)) (c->*m)(args);
                            return {};
                        }});
    return *this;
}

// ---------------------------------------------------------------- JSON values of plain types

template <class T>
struct JsonValue<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, T& out, std::string& err) {
        if (!j.is_number()) { err = "expected a number, got " + std::string(j.type_name()); return false; }
        if constexpr (std::is_integral_v<T>) {
            if (!j.is_number_integer()) {
                double d = j.get<double>();
                if (d != static_cast<double>(static_cast<int64_t>(d))) { err = "expected a whole number, got " + j.dump(); return false; }
            }
        }
        out = j.get<T>();
        return true;
    }
};

template <>
struct JsonValue<bool> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, bool& out, std::string& err) {
        if (!j.is_boolean()) { err = "expected true or false, got " + std::string(j.type_name()); return false; }
        out = j.get<bool>();
        return true;
    }
};

template <>
struct JsonValue<std::string> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, std::string& out, std::string& err) {
        if (!j.is_string()) { err = "expected a text, got " + std::string(j.type_name()); return false; }
        out = j.get<std::string>();
        return true;
    }
};

// Enums are written as their number in scene files.
template <class T>
struct JsonValue<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, T& out, std::string& err) {
        if (!j.is_number_integer()) { err = "expected an enum number, got " + std::string(j.type_name()); return false; }
        out = static_cast<T>(j.get<int64_t>());
        return true;
    }
};

template <class E>
struct JsonValue<std::vector<E>, std::enable_if_t<JsonValue<E>::supported>> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, std::vector<E>& out, std::string& err) {
        if (!j.is_array()) { err = "expected an array, got " + std::string(j.type_name()); return false; }
        std::vector<E> items;
        items.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            E e{};
            if (!JsonValue<E>::Read(j[i], e, err)) { err = "item " + std::to_string(i) + ": " + err; return false; }
            items.push_back(std::move(e));
        }
        out = std::move(items);
        return true;
    }
};

}  // namespace engine::meta
