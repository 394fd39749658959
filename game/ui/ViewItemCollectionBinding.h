#pragma once
// The list view: one copy of an item-view template per item of a collection, each with an item
// model view bound to its item.
#include "engine/scene/Element.h"
#include "game/ui/Bindings.h"

#include <functional>
#include <string>

namespace UIBinding {

class ViewItemCollectionBinding : public ItemCollectionBinding {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Item-view template by name (none installed by the game).
    static std::function<engine::Element*(const std::string&)> TemplateLoader;

    engine::Vector3 LocalScale{1, 1, 1};
    engine::Element* Template = nullptr;
    std::string TemplatePath;

    void OnItemInsert(int position, ItemContext* item) override;
    void OnItemRemove(int position) override;
    void OnItemsClear() override;
};

}  // namespace UIBinding
