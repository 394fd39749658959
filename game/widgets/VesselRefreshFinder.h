#pragma once
// Collects the VesselRefresh tags under an element (parents before children, depth first) and
// fills the members of an object whose names equal their keys, through its member table:
//
//   VesselRefreshFinder finder(rowElement, "3");
//   finder.SetRefres(&row);                      // row.Title := the "Title" element's Text, ...
//   auto* icon = finder.GetComponent<engine::gui::Image>("Icon");
//
// The search activates inactive elements for its duration (their components see OnEnable and
// OnDisable) and restores them afterwards. Code run by that activation may destroy elements: the
// finder holds a scene-walk guard, skips what was destroyed and logs it.
#include "engine/base/Meta.h"
#include "engine/scene/Component.h"

#include <string>
#include <utility>
#include <vector>

class VesselRefresh;

class VesselRefreshFinder {
public:
    using Pair = std::pair<std::string, engine::Element*>;

    explicit VesselRefreshFinder(std::string name = "");
    VesselRefreshFinder(engine::Element* tra, std::string name);

    // Label used in error messages.
    std::string Name;
    // Built at least once.
    bool Builed = false;  // sic: the name the rows and pages were written against
    // The element the finder was built from.
    engine::Element* CurrNode = nullptr;

    // Key → tagged element, in the order found; the first of two equal keys is kept.
    const std::vector<Pair>& Pairs() const { return pairs; }

    void ReBuild(engine::Element* tra);
    std::vector<VesselRefresh*> FindVessel(engine::Element* tra);

    // Fills every member of obj named like a key; logs the keys that name no fitting member.
    void SetRefres(engine::meta::Object* obj);  // sic
    bool SetField(engine::meta::Object* obj, const engine::meta::TypeInfo& type, const Pair& item);
    bool SetProperty(engine::meta::Object* obj, const engine::meta::TypeInfo& type, const Pair& item);

    // The tagged element; null and an error in the log for an unknown key.
    engine::Element* GetElement(const std::string& key) const;
    // Its component of a kind; null and an error in the log when the key or the component is missing.
    engine::Component* GetComponent(const std::string& key, const engine::meta::TypeInfo& kind) const;
    template <class T>
    T* GetComponent(const std::string& key) const {
        return dynamic_cast<T*>(GetComponent(key, T::StaticType()));
    }

private:
    void Collect(engine::Element* tra, std::vector<VesselRefresh*>& out);
    bool Store(engine::meta::Object* obj, const engine::meta::MemberInfo* member, engine::Element* element);
    const Pair* Lookup(const std::string& key) const;

    std::vector<Pair> pairs;
};

// "Name (Type)" for components, the table's name for other objects: how log lines name an object.
std::string DescribeObject(const engine::meta::Object* obj);
