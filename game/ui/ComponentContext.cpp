/*
 * Looks up a component's bindable property by its text name among the reflected members of its
 * actual type.
 */
#include "game/ui/ComponentContext.h"

namespace UIBinding {

using engine::meta::MemberInfo;
using engine::meta::Object;
using engine::meta::TypeInfo;

const TypeInfo& ComponentContext::StaticType() {
    static const auto type = TypeInfo::Make<ComponentContext, engine::Component>("ComponentContext");
    return type;
}

// For "Coins" it tries "_privateCoinsProperty", then "CoinsProperty". A given privatePropertyName
// replaces only the first of these.
Property<>* ComponentContext::FindProperty(const std::string& propertyName, const std::string& privatePropertyName) {
    const std::string memberName =
        privatePropertyName.empty() ? "_private" + propertyName + "Property" : privatePropertyName;
    const TypeInfo& type = Type();
    // The member variable wins whatever it holds; the accessor is only asked when there is none.
    const MemberInfo* member = detail::FindMember(type, memberName, true, true, false);
    if (!member) member = detail::FindMember(type, propertyName + "Property", false, true, false);
    if (!member) return nullptr;
    std::any value = member->get(this);
    // A member that is not held as an Object pointer, a null pointer and an object that is no
    // property all give null.
    if (auto p = std::any_cast<Object*>(&value)) return *p ? dynamic_cast<Property<>*>(*p) : nullptr;
    return nullptr;
}

}  // namespace UIBinding
