#pragma once
// Shows one set of elements and hides another in one call, usually wired from a button or the
// end of an animation:
//   { "type": "DoShowAndHiden", "Shows": ["child/Reward"], "Hidens": ["child/Box", null],
//     "onComplete": [ { "target": "child/Reward:TweenScale", "method": "Play" } ] }
#include "engine/scene/Component.h"
#include "engine/scene/SceneEvent.h"

#include <vector>

class DoShowAndHiden : public engine::Component {  // sic: the scene files' name
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    std::vector<engine::Element*> Shows;
    std::vector<engine::Element*> Hidens;  // sic
    engine::SceneEvent<> onComplete;

    // Activates every element of Shows, deactivates every one of Hidens (empty entries are
    // skipped), then fires onComplete.
    void Do();
};
