/*
 * Ties a list row to its element: SetValue attaches the element and fills the row's references,
 * InitVessel places it under a parent, and Active and Disable show and hide it. Placing a row does
 * not show it. InitVessel and SetPositon return the row so that calls can be chained.
 */
#include "game/widgets/VesselBase.h"

#include "game/widgets/VesselPool.h"
#include "game/widgets/VesselRefresh.h"

using engine::meta::TypeInfo;

const TypeInfo& VesselBase::StaticType() {
    static const auto type = TypeInfo::Make<VesselBase>("VesselBase")
        .Field("Index", &VesselBase::Index)
        .Field("element", &VesselBase::element)
        .Field("node", &VesselBase::node);
    return type;
}

void VesselBase::Disable() {
    if (element && !element->IsDestroyed()) element->SetActive(false);
}

void VesselBase::Active() {
    if (element && !element->IsDestroyed()) element->SetActive(true);
}

void VesselBase::SetValue(engine::Element* templ) {
    element = templ;
    node = templ;
    RefreshFinder = VesselRefresh::Finder(node, std::to_string(Index));
    // Comes after the assignment, which replaces the whole finder.
    RefreshFinder.SetRefres(this);
}

VesselBase* VesselBase::InitVessel(engine::Element* parent) {
    VesselPoolCommon::InitSpaceInspector(node, parent);
    return this;
}

VesselBase* VesselBase::SetPositon(engine::Vector3 pos) {
    if (node) node->SetWorldPosition(pos);
    return this;
}

const TypeInfo& NormalVessel::StaticType() {
    static const auto type = TypeInfo::Make<NormalVessel, VesselBase>("NormalVessel");
    return type;
}

engine::Element* NormalVessel::Template() {
    // One template shared by all callers and kept until the program ends; callers must not delete
    // it.
    static std::unique_ptr<engine::Element> templ = engine::Element::CreateDetached("NormalVessel_Template");
    return templ.get();
}

void VesselPoolCommon::InitSpaceInspector(engine::Element* obj, engine::Element* parent) {
    if (!obj) return;
    obj->SetParent(parent, false);
    // Reset after the parent change, so a reused row keeps no scale or offset from its last place.
    obj->SetLocalScale({1, 1, 1});
    obj->SetLocalPosition({0, 0, 0});
}
