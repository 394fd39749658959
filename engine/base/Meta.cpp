/*
 * Implements the lookups in the member tables, the type names used in messages, and the
 * registration of static methods. Each class has one TypeInfo that points to its base's table, and
 * searches follow that chain from the most derived class upwards. Lookups return pointers into the
 * tables' vectors, and registering another entry may move them, so a table has to be complete
 * before it is searched.
 */
#include "engine/base/Meta.h"

#include <cxxabi.h>

#include <cstdlib>

namespace engine::meta {

const TypeInfo& Object::StaticType() {
    // Built on the first call; its address serves as the type's identity in IsA.
    static const TypeInfo type("Object");
    return type;
}

const TypeInfo& Object::Type() const { return StaticType(); }

std::string Demangle(const char* mangled) {
    int status = 0;
    char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = (status == 0 && out) ? out : mangled;
    // __cxa_demangle allocates the buffer with malloc; free accepts the null left by a failure.
    std::free(out);
    return result;
}

std::string ShortClassName(const char* mangled) {
    std::string full = Demangle(mangled);
    const size_t open = full.find('<');
    // Searching backwards from the first '<' ignores namespaces inside template arguments:
    // "a::Box<b::C>" becomes "Box<b::C>", not "C>".
    const size_t cut = full.rfind("::", open == std::string::npos ? std::string::npos : open);
    return cut == std::string::npos ? full : full.substr(cut + 2);
}

std::string MemberInfo::TypeName() const {
    if (const TypeInfo* t = ObjectType()) return t->Name();
    return typeName;
}

TypeInfo::TypeInfo(std::string name, const TypeInfo* base) : name_(std::move(name)), base_(base) {}

// Compares table addresses, not names; a type is also its own kind.
bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base_)
        if (t == &other) return true;
    return false;
}

namespace {
bool InScope(bool isStatic, Scope scope) {
    // Static accepts only static members and Instance only the others.
    return scope == Scope::Any || (scope == Scope::Static) == isStatic;
}

// A member that fails a filter does not end the search: a base member of the same name can still
// be found.
const MemberInfo* FindMember(const TypeInfo* t, std::string_view name, const Access* access, Scope scope, bool field) {
    for (; t; t = t->Base())
        for (auto& m : t->Members())
            if (m.isField == field && m.name == name && (!access || m.access == *access) && InScope(m.isStatic, scope))
                return &m;
    return nullptr;
}
}  // namespace

const MemberInfo* TypeInfo::FindField(std::string_view name, const Access* access, Scope scope) const {
    return FindMember(this, name, access, scope, true);
}

const MemberInfo* TypeInfo::FindAccessor(std::string_view name, const Access* access, Scope scope) const {
    return FindMember(this, name, access, scope, false);
}

std::vector<const MethodInfo*> TypeInfo::FindMethods(std::string_view name, const Access* access, Scope scope) const {
    std::vector<const MethodInfo*> found;
    // Hiding is settled before the filters apply: a non-public method still hides a public base
    // method of the same shape, so asking for public ones returns neither.
    for (const MethodInfo* m : FindMethods(name))
        if ((!access || m->access == *access) && InScope(m->isStatic, scope)) found.push_back(m);
    return found;
}

std::vector<const MethodInfo*> TypeInfo::FindMethods(std::string_view name) const {
    std::vector<const MethodInfo*> found;
    for (const TypeInfo* t = this; t; t = t->base_) {
        for (auto& m : t->methods_) {
            if (m.name != name) continue;
            bool hidden = false;
            for (auto* f : found)
                if (f->shape == m.shape && f->isStatic == m.isStatic) hidden = true;
            if (!hidden) found.push_back(&m);
        }
    }
    return found;
}

TypeInfo& TypeInfo::StaticMethod(std::string name, void (*m)(), Access access) {
    // The object argument is ignored, and an Action reports an empty any.
    methods_.push_back({std::move(name), access, true, MethodShape::Action, [m](Object*, const Args&) -> std::any {
                            m();
                            return {};
                        }});
    return *this;
}

TypeInfo& TypeInfo::StaticMethod(std::string name, bool (*m)(), Access access) {
    methods_.push_back({std::move(name), access, true, MethodShape::Func,
                        [m](Object*, const Args&) -> std::any { return std::any(m()); }});
    return *this;
}

TypeInfo& TypeInfo::StaticMethod(std::string name, void (*m)(const Args&), Access access) {
    methods_.push_back({std::move(name), access, true, MethodShape::ParamsAction, [m](Object*, const Args& a) -> std::any {
                            m(a);
                            return {};
                        }});
    return *this;
}

TypeInfo& TypeInfo::OtherMethod(std::string name, Access access, bool isStatic) {
    // invoke stays empty, and calling an empty std::function throws, so callers must check the
    // shape first.
    methods_.push_back({std::move(name), access, isStatic, MethodShape::Other, {}});
    return *this;
}

}  // namespace engine::meta
