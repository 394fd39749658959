/*
 * Resolves names on view models through their member tables, and builds those tables for the UI
 * base types. Context::FindProperty asks detail::FindMember for a field and then for an accessor,
 * reads the value from the live object and casts it to a property. An item's click goes first to
 * the subscribers of its event and then to its own virtual handler.
 */
#include "game/ui/Context.h"

#include "engine/base/Log.h"
#include "game/ui/Collection.h"

namespace UIBinding {

using engine::meta::Access;
using engine::meta::MemberInfo;
using engine::meta::Object;
using engine::meta::TypeInfo;

const TypeInfo& Property<void>::StaticType() {
    static const auto type = TypeInfo::Make<Property<void>, Object>("Property");
    return type;
}

const TypeInfo& Collection<void>::StaticType() {
    static const auto type = TypeInfo::Make<Collection<void>, Object>("Collection")
                                 .Field("HasItems", &Collection<void>::HasItems)
                                 .Field("ItemsCount", &Collection<void>::ItemsCount);
    return type;
}

const TypeInfo& Context::StaticType() {
    static const auto type = TypeInfo::Make<Context, Object>("Context");
    return type;
}

// Naming Context as the base links this table to its parent, which is the chain FindMember climbs.
const TypeInfo& ItemContext::StaticType() {
    static const auto type = TypeInfo::Make<ItemContext, Context>("ItemContext")
                                 .Field("PositionIndex", &ItemContext::PositionIndex)
                                 .Method("ClickItem", &ItemContext::ClickItem)
                                 .Method("Click", &ItemContext::Click);
    return type;
}

Object* ContextObject(IContext* context) { return context ? dynamic_cast<Object*>(context) : nullptr; }

IContext* AsContext(Object* object) { return object ? dynamic_cast<IContext*>(object) : nullptr; }

namespace detail {
// Searches from the given type up to its bases, so a derived member hides a base one of the same
// name. A candidate that fails a filter does not end the search: a public base member can still be
// found behind a private derived one.
const MemberInfo* FindMember(const TypeInfo& type, const std::string& name, bool field, bool anyVisibility,
                             bool withStatic) {
    for (const TypeInfo* t = &type; t; t = t->Base())
        for (const MemberInfo& m : t->Members()) {
            if (m.isField != field || m.name != name) continue;
            if (!anyVisibility && m.access != Access::Public) continue;
            if (!withStatic && m.isStatic) continue;
            if (!m.Readable()) continue;
            return &m;
        }
    return nullptr;
}
}  // namespace detail

namespace {
Property<>* AsProperty(const std::any& value) {
    // std::any_cast matches the stored type exactly, so the value must be held as an Object
    // pointer, not as a pointer to a derived class.
    if (auto p = std::any_cast<Object*>(&value)) return *p ? dynamic_cast<Property<>*>(*p) : nullptr;
    return nullptr;
}
}  // namespace

// With an empty private name, "Gold" is tried as the field _privateGoldProperty and then as the
// accessor GoldProperty. A given private name replaces the field name alone. A field holding null
// or another type is logged, and the accessor is still tried.
Property<>* Context::FindProperty(const std::string& propertyName, const std::string& privatePropertyName) {
    const std::string memberName =
        privatePropertyName.empty() ? "_private" + propertyName + "Property" : privatePropertyName;
    const TypeInfo& type = Type();
    if (const MemberInfo* field = detail::FindMember(type, memberName, true, true, false)) {
        if (Property<>* p = AsProperty(field->get(this))) return p;
        engine::log::Error("{0}({1}) Found But is Not UIBinding Property", memberName, field->TypeName());
    }
    const MemberInfo* accessor = detail::FindMember(type, propertyName + "Property", false, true, false);
    if (!accessor) return nullptr;
    if (Property<>* p = AsProperty(accessor->get(this))) return p;
    engine::log::Error("{0}Property({1}) Found But is Not UIBinding Property", propertyName, accessor->TypeName());
    return nullptr;
}

void ItemContext::ClickItem() {
    // The item must outlive its subscribers' handlers, because Click() runs on it afterwards.
    OnItemClick.Invoke(this);
    Click();
}

}  // namespace UIBinding
