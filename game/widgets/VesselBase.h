#pragma once
// A row of a pooled list: wraps one copy of the row template and holds typed references to the
// tagged elements inside it. Each list declares its own row class with one member per tag and a
// member table naming them:
//
//   class MissionRow : public VesselBase {
//   public:
//       static const engine::meta::TypeInfo& StaticType();   // Make<MissionRow, VesselBase>("MissionRow")
//       const engine::meta::TypeInfo& Type() const override { return StaticType(); }
//       TextSet* Title = nullptr;                            // .Field("Title", &MissionRow::Title)
//       ProgressUI* Progress = nullptr;
//   };
//
// SetValue (called by the pool for a new row) builds the row's finder and fills those members.
#include "engine/base/Math.h"
#include "engine/base/Meta.h"
#include "engine/scene/Component.h"
#include "game/widgets/IVessel.h"
#include "game/widgets/VesselRefreshFinder.h"

#include <memory>
#include <string>

class VesselBase : public engine::meta::Object, public IVessel {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Position in the pool's in-use list, set when handed out.
    int32_t Index = 0;
    // The row's copy of the template.
    engine::Element* element = nullptr;
    // The row's placement (parent, position, scale, sibling order): the same element here, since
    // an element carries its own rect transform.
    engine::Element* node = nullptr;
    // The tagged elements of the row.
    VesselRefreshFinder RefreshFinder;

    // Overridable steps, in this order.
    void Disable() override;
    void Active() override;
    virtual void OnClear() {}
    void SetValue(engine::Element* templ) override;
    virtual VesselBase* InitVessel(engine::Element* parent);

    // The component of a kind on the row element.
    template <class T>
    T* GetComponent() const { return element ? element->GetComponent<T>() : nullptr; }
    // Through the finder (errors logged there).
    template <class T>
    T* GetComponent(const std::string& key) const { return RefreshFinder.GetComponent<T>(key); }
    engine::Element* GetElement(const std::string& key) const { return RefreshFinder.GetElement(key); }

    // World position of the row; returns the row.
    VesselBase* SetPositon(engine::Vector3 pos);  // sic: the name the pages call
};

// A row without members, for lists that need nothing but the element.
class NormalVessel : public VesselBase {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // A bare element "NormalVessel_Template", created on first use (detached, owned here).
    static engine::Element* Template();
};
