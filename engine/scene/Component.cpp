/*
 * Keeps a component's enabled flag, registers component types with their factories, and copies
 * element trees. A copy takes three passes in InstantiateDetached: CloneStructure builds the
 * elements and gets new components from the registry, CopyMembers fills those through reflection,
 * and CallCopyFrom runs last. The order is needed because a member may refer to an element that is
 * built later in the walk, so the map from originals to copies must be complete first. A component
 * type that was not added to ComponentRegistry is left out of the copy.
 */
#include "engine/scene/Component.h"

#include "engine/base/Log.h"
#include "engine/scene/Internals.h"
#include "engine/scene/SceneEvent.h"

#include <map>

namespace engine {

// ---------------------------------------------------------------- Component

Component::Component() = default;
Component::~Component() = default;

const meta::TypeInfo& Component::StaticType() {
    static const auto type = meta::TypeInfo::Make<Component, meta::Object>("Component")
                                 .Accessor<Component>("enabled", [](Component& c) { return c.Enabled(); },
                                                      [](Component& c, bool v) { c.SetEnabled(v); });
    return type;
}

// The flag is stored even when the component is detached or not yet awake; RefreshEnabled runs
// only for an awake, undestroyed component on a live element. enabled_ changes before that call,
// so the new value is already in place.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (element_) {
        element_->Touch();
        if (awake_ && !destroyed_ && SceneInternals::IsLive(element_)) {
            SceneInternals::WalkGuard guard;
            SceneInternals::RefreshEnabled(this);
        }
    }
}

// Reads enabledCalled_, not the enabled_ flag, so SetEnabled(true) on a component that is not
// awake does not make this true by itself.
bool Component::IsActiveAndEnabled() const { return enabledCalled_ && !destroyed_; }

// ---------------------------------------------------------------- registry

namespace {
// byName owns its entries and byType points at them, which works because std::map does not move
// its nodes when others are added. std::less<> lets Find look up a string_view without building a
// string.
struct Registry {
    std::map<std::string, ComponentRegistry::Entry, std::less<>> byName;
    std::map<const meta::TypeInfo*, const ComponentRegistry::Entry*> byType;
};
// Created on first use, so Add can run from a static initialiser in another source file without
// depending on start-up order.
Registry& TheRegistry() {
    static Registry r;
    return r;
}
}  // namespace

void ComponentRegistry::Add(const meta::TypeInfo* type, Factory create) {
    Registry& r = TheRegistry();
    if (r.byType.count(type)) return;
    auto it = r.byName.find(type->Name());
    if (it != r.byName.end()) {
        log::Error("ComponentRegistry: two component types are called \"{}\"; the second one is not known by name", type->Name());
        // Still copyable by Instantiate: keep an entry reachable by its table only.
        static std::vector<std::unique_ptr<Entry>> shadows;
        // The vector holds pointers rather than entries, so its growth does not move an Entry that
        // byType refers to.
        shadows.push_back(std::make_unique<Entry>(Entry{type->Name(), type, std::move(create)}));
        r.byType[type] = shadows.back().get();
        return;
    }
    auto& entry = r.byName[type->Name()];
    entry = Entry{type->Name(), type, std::move(create)};
    r.byType[type] = &entry;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) {
    Registry& r = TheRegistry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : &it->second;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(const meta::TypeInfo& type) {
    Registry& r = TheRegistry();
    auto it = r.byType.find(&type);
    return it == r.byType.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> out;
    for (auto& [name, entry] : TheRegistry().byName) out.push_back(name);
    return out;
}

// ---------------------------------------------------------------- Instantiate

Element* CloneMap::Map(const Element* source) const {
    // An element that was not copied maps to itself. If a copied component refers to a child
    // inside the tree and to an element outside it, the first becomes the child's copy and the
    // second stays shared.
    auto it = map_.find(source);
    return it == map_.end() ? const_cast<Element*>(source) : static_cast<Element*>(it->second);
}

Component* CloneMap::Map(const Component* source) const {
    auto it = map_.find(source);
    return it == map_.end() ? const_cast<Component*>(source) : static_cast<Component*>(it->second);
}

meta::Object* CloneMap::MapObject(meta::Object* source) const {
    auto it = map_.find(source);
    return it == map_.end() ? source : it->second;
}

namespace {
struct ClonePair {
    const Component* source;
    Component* copy;
};

std::unique_ptr<Element> CloneStructure(const Element& src, CloneMap& map,
                                        std::unordered_map<const meta::Object*, meta::Object*>& raw,
                                        std::vector<ClonePair>& pairs) {
    auto copy = std::make_unique<Element>(src.Name());
    copy->SetActive(src.ActiveSelf());
    copy->SetAnchors(src.AnchorMin(), src.AnchorMax());
    copy->SetPivot(src.Pivot());
    copy->SetSizeDelta(src.SizeDelta());
    copy->SetAnchoredPosition(src.AnchoredPosition());
    copy->SetLocalScale(src.LocalScale());
    copy->SetRotation(src.Rotation());
    raw[&src] = copy.get();
    (void)map;
    for (auto& c : src.Components()) {
        if (c->IsDestroyed()) continue;
        const ComponentRegistry::Entry* entry = ComponentRegistry::Find(c->Type());
        if (!entry) {
            log::Error("Instantiate: component {} on \"{}\" is not registered and is left out of the copy", c->Type().Name(),
                       src.HierarchyPath());
            continue;
        }
        std::unique_ptr<Component> made = entry->create();
        Component* m = copy->AddComponent(std::move(made));  // detached: no life-cycle call yet
        raw[c.get()] = m;
        pairs.push_back({c.get(), m});
    }
    for (size_t i = 0; i < src.ChildCount(); ++i) {
        const Element* child = src.GetChild(i);
        if (child->IsDestroyed()) continue;
        copy->AddChild(CloneStructure(*child, map, raw, pairs));
    }
    return copy;
}

void CopyMembers(const Component& from, Component& to, const CloneMap& map) {
    std::vector<const meta::TypeInfo*> chain;
    // Walks from the type up to its root; the reverse loop below then writes base members first
    // and derived ones after them.
    for (const meta::TypeInfo* t = &from.Type(); t; t = t->Base()) chain.push_back(t);
    auto* src = const_cast<Component*>(&from);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const meta::MemberInfo& m : (*it)->Members()) {
            if (m.isStatic) continue;
            if (m.copy) {
                // For an element list this first gives the copy the source's own pointers. The
                // block below reads the list back, remaps it and has to set it again, because v is
                // a separate value.
                m.copy(src, &to);
                if (m.type == typeid(std::vector<Element*>) && m.get && m.set) {
                    // Element lists point into the copy where their elements were copied too.
                    std::any v = m.get(&to);
                    if (auto* items = std::any_cast<std::vector<Element*>>(&v)) {
                        for (Element*& e : *items) e = map.MapAs(e);
                        m.set(&to, v);
                    }
                }
            } else if (m.objectLike && m.get && !m.set) {
                // Events wired in scene data: the calls, remapped.
                std::any a = m.get(src), b = m.get(&to);
                auto* pa = std::any_cast<meta::Object*>(&a);
                auto* pb = std::any_cast<meta::Object*>(&b);
                auto* from = pa ? dynamic_cast<SceneEventBase*>(*pa) : nullptr;
                auto* into = pb ? dynamic_cast<SceneEventBase*>(*pb) : nullptr;
                if (from && into) {
                    into->CopyCallsFrom(*from, map);
                    into->SetOwner(&to);
                }
            } else if (m.objectLike && m.get && m.set) {
                std::any v = m.get(src);
                // Stays null when the member is null or v holds another type, and MapObject hands
                // null back. A reference inside the copied tree moves to its copy.
                meta::Object* o = nullptr;
                if (auto p = std::any_cast<meta::Object*>(&v)) o = *p;
                m.set(&to, std::any(map.MapObject(o)));
            }
        }
    }
}
}  // namespace

std::unique_ptr<Element> InstantiateDetached(const Element* source) {
    if (!source) return nullptr;
    CloneMap map;
    std::vector<ClonePair> pairs;
    std::unordered_map<const meta::Object*, meta::Object*> raw;
    auto copy = CloneStructure(*source, map, raw, pairs);
    SceneInternals::FillCloneMap(map, std::move(raw));
    for (auto& p : pairs) CopyMembers(*p.source, *p.copy, map);
    // A separate loop, so the members of every copied component are filled before the first
    // CallCopyFrom runs.
    for (auto& p : pairs) SceneInternals::CallCopyFrom(*p.copy, *p.source, map);
    return copy;
}

Element* Instantiate(const Element* source, Element* parent) {
    if (!source) return nullptr;
    // Tested before the copy is made, so a failed call builds nothing. On success the parent or
    // the active scene takes ownership, and the caller must not delete the returned pointer.
    if (!parent && !SceneRoot::Current()) {
        log::Error("Instantiate(\"{}\"): no parent and no SceneRoot to hold the copy", source->Name());
        return nullptr;
    }
    auto copy = InstantiateDetached(source);
    if (parent) return parent->AddChild(std::move(copy));
    return SceneRoot::Current()->ActiveScene().AddRoot(std::move(copy));
}

}  // namespace engine
