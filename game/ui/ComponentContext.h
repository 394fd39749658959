#pragma once
// The base of view models that are scene components (pages, the tab bar). Its property lookup
// is silent: a member that holds no property yet simply finds nothing.
#include "engine/scene/Component.h"
#include "game/ui/Context.h"

namespace UIBinding {

class ComponentContext : public engine::Component, public IContext {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    Property<>* FindProperty(const std::string& propertyName, const std::string& privatePropertyName) override;
};

}  // namespace UIBinding
