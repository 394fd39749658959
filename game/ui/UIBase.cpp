/*
 * Base behaviour of UI pages: stacking by Depth, and showing or hiding the "child" and "mask"
 * elements. SetDepth enters a page in the shared AllUI list, and OnDestroy takes it out along with
 * its bus listeners.
 */
#include "game/ui/UIBase.h"

#include <algorithm>

using engine::meta::TypeInfo;

const TypeInfo& UIBase::StaticType() {
    static const auto type = TypeInfo::Make<UIBase, UIBinding::ComponentContext>("UIBase")
                                 .Field("Depth", &UIBase::Depth)
                                 .Field("OriginIndex", &UIBase::OriginIndex, engine::meta::Access::NonPublic)
                                 .Method("HidenUI", &UIBase::HidenUI);
    return type;
}

std::vector<UIBase*>& UIBase::AllUI() {
    static std::vector<UIBase*> allUI;
    return allUI;
}

// The search runs once and a null result is kept too, so a "child" added after the first call is
// not found.
engine::Element* UIBase::Child() {
    if (!FindChild) {
        FindChild = true;
        child = element() ? element()->FindChild("child") : nullptr;
    }
    return child;
}

engine::Element* UIBase::Mask() {
    if (!FindMask) {
        FindMask = true;
        mask = element() ? element()->FindChild("mask") : nullptr;
    }
    return mask;
}

// Inserts before the first page with a greater Depth and takes over its sibling index; equal
// depths keep arrival order. With depths 1, 3, 5, a new 3 lands before the 5. A page already
// listed is left where it is.
void UIBase::SetDepth() {
    auto& all = AllUI();
    if (std::find(all.begin(), all.end(), this) != all.end()) return;
    _registered = true;
    if (all.empty()) {
        element()->SetSiblingIndex(0);
        all.push_back(this);
        return;
    }
    for (auto it = all.begin(); it != all.end(); ++it) {
        if ((*it)->Depth > Depth) {
            OriginIndex = (*it)->element()->SiblingIndex();
            element()->SetSiblingIndex(OriginIndex);
            all.insert(it, this);
            return;
        }
    }
    OriginIndex = all.back()->element()->SiblingIndex() + 1;
    element()->SetSiblingIndex(OriginIndex);
    all.push_back(this);
}

void UIBase::HidenAll() { engine::Bus().Broadcast("MSG_DisaleAllRootUI"); }

bool UIBase::CanShow() {
    engine::Element* c = Child();
    return c && !c->ActiveSelf();
}

// Call only after CanShow returned true, as Child() is used here without a null check.
void UIBase::Reveal() {
    if (engine::Element* m = Mask()) m->SetActive(true);
    Child()->SetActive(true);
}

// OnUIHidenBefor runs while the page is still active, OnUIHiden once it is off; neither runs if it
// was already hidden.
void UIBase::HidenUI() {
    engine::Element* c = Child();
    if (!c || !c->ActiveSelf()) return;
    OnUIHidenBefor();
    if (engine::Element* m = Mask()) m->SetActive(false);
    c->SetActive(false);
    OnUIHiden();
}

void UIBase::OnDestroy() {
    // Pages normally live as long as the scene; one that goes away must not be called again.
    for (auto& h : _listeners) engine::Bus().RemoveListener(h);
    _listeners.clear();
    // The list holds raw pointers that SetDepth dereferences, so a destroyed page must not remain
    // in it.
    auto& all = AllUI();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    _registered = false;
}
