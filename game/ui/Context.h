#pragma once
// View models: IContext is what bindings resolve paths against. Context is the plain-object base
// (list items and other plain models), ComponentContext (ComponentContext.h) the base of view
// models that are scene components (pages, the tab bar).
//
// Every context class lists its members in its member table (engine/base/Meta.h):
//   - properties as "_private" + Name + "Property" fields (any visibility), or a read accessor
//     Name + "Property";
//   - collections as public read accessors named after the collection;
//   - commands as methods of the three shapes (action, boolean function, parameter action);
//   - nested contexts as read accessors (or public fields, for property paths).
#include "engine/base/Meta.h"
#include "game/ui/Event.h"
#include "game/ui/Property.h"

#include <string>

namespace UIBinding {

class ItemModelView;

class IContext {
public:
    virtual ~IContext() = default;
    // The property of that name, or null.
    virtual Property<>* FindProperty(const std::string& propertyName, const std::string& privatePropertyName) = 0;
};

// The object behind a context, for member-table lookups (null when the context is no Object).
engine::meta::Object* ContextObject(IContext* context);
// The context held by an Object, or null.
IContext* AsContext(engine::meta::Object* object);

class Context : public engine::meta::Object, public IContext {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    Property<>* FindProperty(const std::string& propertyName, const std::string& privatePropertyName) override;
};

// The view model of one list item.
class ItemContext : public Context {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // The owning collection subscribes its Select here at insertion.
    Event<ItemContext*> OnItemClick;
    // The item view that shows this item right now; set by that view.
    ::UIBinding::ItemModelView* ItemModelView = nullptr;
    // The position given at insertion (not renumbered later).
    int32_t PositionIndex = 0;

    // Raises OnItemClick(this), then Click(). Button bindings call it by name.
    void ClickItem();
    virtual void Click() {}
};

namespace detail {
// Member-table lookups shared by the contexts and the path resolution.
// `anyVisibility` false restricts to public members; statics are included when `withStatic`.
const engine::meta::MemberInfo* FindMember(const engine::meta::TypeInfo& type, const std::string& name, bool field,
                                           bool anyVisibility, bool withStatic);
}  // namespace detail

}  // namespace UIBinding
