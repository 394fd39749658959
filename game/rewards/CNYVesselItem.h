#pragma once
// One withdrawal amount of the My page's list: the amount, its withdrawn or new flag and whether it
// is the chosen one.
#include "game/ui/Context.h"
#include "game/ui/Property.h"

#include <cstdint>
#include <functional>
#include <string>

class CNYVesselItem : public UIBinding::ItemContext {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    int32_t ID = 0;
    bool IsGetted = false;  // already withdrawn (the name is the wire's and the scenes')
    bool IsNewer = false;
    bool IsSelect = false;
    float Numbers = 0;
    std::function<void(int32_t)> OnClick;

    UIBinding::Property<std::string> _privateRedNumberProperty;
    UIBinding::Property<bool> _privateFlagActiveProperty;
    UIBinding::Property<int32_t> _privateFlagImageProperty;  // 0 withdrawn flag, 1 new flag
    UIBinding::Property<bool> _privateIndexImageProperty;    // the chosen background
    UIBinding::Property<int32_t> _privateRedPackIndexProperty;  // 0 chosen, 1 not

    std::string RedNumber() const { return _privateRedNumberProperty.GetValue().value_or(""); }
    bool FlagActive() const { return _privateFlagActiveProperty.GetValue(); }
    int32_t FlagImage() const { return _privateFlagImageProperty.GetValue(); }
    bool IndexImage() const { return _privateIndexImageProperty.GetValue(); }
    int32_t RedPackIndex() const { return _privateRedPackIndexProperty.GetValue(); }

    // The amount in its shortest decimal form: 0.3 → "0.3", 5 → "5", 0.25 → "0.25".
    static std::string ShortAmount(float yuan);

    void Click() override;
    void SetUI(float number);
    void SetUI();
    void SetFlags();
    void BGSetter();
    void SetValue(bool isgetted, bool isnewer, bool isselect);
};
