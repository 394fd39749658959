#pragma once
// Tags on scene elements that name them for the code of a list row or a page.
//
//   VesselRefresh   { "type": "VesselRefresh", "key": "Title" } on an element: a row or page
//                   whose member is called "Title" gets that element (or its component of the
//                   member's type) filled in by a VesselRefreshFinder.
//   VesselNode      marks the root of a separately managed part (a nested row): the finder of
//                   the enclosing element does not look inside it.
//
// A page fills its own members at creation with one call:
//   void MissionPage::Awake() { VesselRefresh::FillFromTags(*this); ... }
#include "engine/scene/Component.h"
#include "game/widgets/VesselRefreshFinder.h"

#include <string>

class VesselNode : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }
};

class VesselRefresh : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // The name the tagged element is filed under; empty until set (Reset sets the element's name).
    std::string key;
    const std::string& Key() const { return key; }

    // The authoring reset: the key becomes the element's name.
    void Reset();

    // A finder called `name`, built from `trans`.
    static VesselRefreshFinder Finder(engine::Element* trans, const std::string& name);

    // Fills the members of a page (or any component) from the tags under its own element:
    // Finder(page element, "") and SetRefres(page). Returns the finder for later lookups.
    static VesselRefreshFinder FillFromTags(engine::Component& page);
};
