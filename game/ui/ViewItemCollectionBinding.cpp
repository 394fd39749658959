/*
 * Keeps the children of the list's element in step with a collection, one template copy per item.
 * Child index and item position must match: insertion places the copy at the item's position, and
 * removal finds it by that position alone. Other children under this element would shift the
 * indices and are destroyed by a clear.
 */
#include "game/ui/ViewItemCollectionBinding.h"

#include "engine/base/Log.h"

#include <algorithm>

namespace UIBinding {

using engine::meta::TypeInfo;

// ---------------------------------------------------------------- lists

std::function<engine::Element*(const std::string&)> ViewItemCollectionBinding::TemplateLoader;

const TypeInfo& ViewItemCollectionBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewItemCollectionBinding, ItemCollectionBinding>("ViewItemCollectionBinding")
                                 .Field("LocalScale", &ViewItemCollectionBinding::LocalScale)
                                 .Field("Template", &ViewItemCollectionBinding::Template)
                                 .Field("TemplatePath", &ViewItemCollectionBinding::TemplatePath);
    return type;
}

void ViewItemCollectionBinding::OnItemInsert(int position, ItemContext* item) {
    // An assigned Template wins over TemplatePath. A loaded one is stored and serves later
    // inserts; a failed load is tried again at the next insert.
    if (!Template && !TemplatePath.empty() && TemplateLoader) Template = TemplateLoader(TemplatePath);
    if (!Template) {
        engine::log::Error("Template is Null");
        return;
    }
    engine::Element* copy = engine::Instantiate(Template, element());
    if (!copy) return;
    copy->SetLocalScale(LocalScale);
    copy->SetLocalPosition({50000, 50000, 0});  // far outside until a layout places it
    copy->SetSiblingIndex(position);
    copy->SetName(Template->Name() + "_" + std::to_string(position));
    auto* view = copy->GetComponent<ItemModelView>();
    if (!view) view = copy->AddComponent<ItemModelView>();
    view->SetContext(item, position);
}

void ViewItemCollectionBinding::OnItemRemove(int position) {
    if (!element()) return;
    // max only keeps a negative position from becoming a huge size_t; the second test then stops
    // it from removing child 0.
    if (engine::Element* child = element()->GetChild(static_cast<size_t>(std::max(position, 0))); child && position >= 0)
        engine::DestroyImmediate(child);
}

void ViewItemCollectionBinding::OnItemsClear() {
    if (!element()) return;
    // Children of an element that is itself going away are left to its destruction.
    for (size_t n = element()->ChildCount(); n > 0; n = element()->ChildCount()) {
        engine::DestroyImmediate(element()->GetChild(0));
        // If the count did not drop, the loop would not end, so it gives up.
        if (element()->ChildCount() == n) break;
    }
}

}  // namespace UIBinding
