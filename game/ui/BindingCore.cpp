/*
 * Turns a dotted name path on a view model context into something a binding can hold: a property
 * pointer, a callable command or a collection. FindProperty walks the whole path itself, while
 * commands and collections go through the header's Find, which steps with CommandHead and gives
 * the last name to a NodeTo converter. Members and methods are looked up by name in the object's
 * type record. A name that leads nowhere gives null or an empty function, whereas a command that
 * exists but cannot be called raises LookupError.
 */
#include "game/ui/BindingCore.h"

namespace UIBinding {

using engine::meta::Args;
using engine::meta::MemberInfo;
using engine::meta::MethodInfo;
using engine::meta::MethodShape;
using engine::meta::Object;

namespace {

// The any_cast matches a stored Object* exactly, so a value of another type gives null and ends
// the walk.
IContext* ContextIn(const std::any& value) {
    if (auto p = std::any_cast<Object*>(&value)) return AsContext(*p);
    return nullptr;
}

const char* ShapeName(MethodShape s) {
    switch (s) {
        case MethodShape::Action: return "void()";
        case MethodShape::Func: return "bool()";
        case MethodShape::ParamsAction: return "void(object[])";
        case MethodShape::Other: return "another signature";
    }
    return "?";
}

// The one method called `name`, of the wanted shape; null when the context has none.
const MethodInfo* FindCommand(Object* obj, const std::string& name, MethodShape wanted) {
    auto methods = obj->Type().FindMethods(name);
    if (methods.empty()) return nullptr;
    // Two methods of one name throw here instead of one being picked by order.
    if (methods.size() > 1)
        throw LookupError("Ambiguous match found: " + std::to_string(methods.size()) + " methods named " + name +
                          " on " + obj->Type().Name());
    const MethodInfo* m = methods.front();
    if (m->shape != wanted || !m->invoke)
        throw LookupError("Method " + obj->Type().Name() + "." + name + " is " + ShapeName(m->shape) +
                          ", expected " + ShapeName(wanted));
    return m;
}

}  // namespace

// For "Player.Gold" the first pass reads Player and moves context to it, then "Gold" is looked up
// there with no processed name. A null context at a step ends the loop and gives null.
Property<>* BindingCore::FindProperty(IContext* context, const std::string& path, const std::string& processedPath) {
    std::string rest = path;
    std::string processed = processedPath;
    while (context) {
        auto dot = rest.find('.');
        if (dot == std::string::npos) return context->FindProperty(rest, processed);
        const std::string head = rest.substr(0, dot);
        Object* obj = ContextObject(context);
        if (!obj) return nullptr;
        const MemberInfo* m = detail::FindMember(obj->Type(), head, false, false, true);
        if (!m) m = detail::FindMember(obj->Type(), head, true, false, true);
        if (!m) return nullptr;
        context = ContextIn(m->get(obj));
        rest = rest.substr(dot + 1);
        processed.clear();  // a processed name only applies to a one-name path
    }
    return nullptr;
}

// Null here also ends Find, which returns an empty R for a null context.
IContext* BindingCore::CommandHead(IContext* context, const std::string& head) {
    Object* obj = ContextObject(context);
    if (!obj) return nullptr;
    const MemberInfo* m = detail::FindMember(obj->Type(), head, false, true, false);
    if (!m) return nullptr;
    return ContextIn(m->get(obj));
}

// The callable copies invoke but keeps a raw pointer to the context object, so it must not be
// called once that object is gone. A static method gets a null target.
Action BindingCore::NodeToAction(IContext* context, const std::string& name) {
    Object* obj = ContextObject(context);
    if (!obj) return {};
    const MethodInfo* m = FindCommand(obj, name, MethodShape::Action);
    if (!m) return {};
    auto invoke = m->invoke;
    Object* target = m->isStatic ? nullptr : obj;
    return [invoke, target] { invoke(target, {}); };
}

Func BindingCore::NodeToFunc(IContext* context, const std::string& name) {
    Object* obj = ContextObject(context);
    if (!obj) return {};
    const MethodInfo* m = FindCommand(obj, name, MethodShape::Func);
    if (!m) return {};
    auto invoke = m->invoke;
    Object* target = m->isStatic ? nullptr : obj;
    return [invoke, target] {
        // A result that is not a bool counts as false.
        std::any r = invoke(target, {});
        auto b = std::any_cast<bool>(&r);
        return b && *b;
    };
}

ParamsAction BindingCore::NodeToParamsAction(IContext* context, const std::string& name) {
    Object* obj = ContextObject(context);
    if (!obj) return {};
    const MethodInfo* m = FindCommand(obj, name, MethodShape::ParamsAction);
    if (!m) return {};
    auto invoke = m->invoke;
    Object* target = m->isStatic ? nullptr : obj;
    return [invoke, target](const Args& args) { invoke(target, args); };
}

Collection<>* BindingCore::NodeToCollection(IContext* context, const std::string& name) {
    Object* obj = ContextObject(context);
    if (!obj) return nullptr;
    const MemberInfo* m = detail::FindMember(obj->Type(), name, false, false, true);
    if (!m) return nullptr;
    std::any value = m->get(obj);
    if (auto p = std::any_cast<Object*>(&value)) return *p ? dynamic_cast<Collection<>*>(*p) : nullptr;
    return nullptr;
}

}  // namespace UIBinding
