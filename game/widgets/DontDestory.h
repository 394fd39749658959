#pragma once
// Keeps its element's whole tree across scene changes (the font holder, the figure renderer).
#include "engine/scene/Component.h"

class DontDestory : public engine::Component {  // sic: the scene files' name
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

protected:
    void Awake() override;
};
