#pragma once
// The task tab: the daily missions and the cash missions under one header. ("Mession" is the
// name the tab bar and the scene files use.)
#include "game/ui/UIBase.h"

class UI_Mession : public UIRoot<UI_Mession> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    void ShowUI() override;
};
