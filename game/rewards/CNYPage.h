#pragma once
// The player's own area, the My tab: the short id, the cash balance and the withdraw button with
// its start-up countdown. The countdown survives restarts through "CnyLastTime" (seconds left,
// written at each multiple of 5).
#include "game/ui/Property.h"
#include "game/ui/UIBase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace engine::gui {
class Text;
}

struct CNYPageData {
    bool IsFirst = false;  // opened from the level cash popup
};

class CNYPage : public UIRoot<CNYPage, CNYPageData> {
public:
    using Data = CNYPageData;
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static Data DefaultData;
    static constexpr const char* kLastTimeKey = "CnyLastTime";
    static constexpr int32_t kCountdownSeconds = 900;

    UIBinding::Property<bool> _privateSetHidePanelActiveProperty;
    UIBinding::Property<std::string> _privateCnybtnTextProperty;
    UIBinding::Property<bool> _privateCNYBtnInteractableProperty;

    bool SetHidePanelActive() const { return _privateSetHidePanelActiveProperty.GetValue(); }
    void SetSetHidePanelActive(bool v) { _privateSetHidePanelActiveProperty.SetValue(v, false); }
    std::string CnybtnText() const { return _privateCnybtnTextProperty.GetValue().value_or(""); }
    void SetCnybtnText(const std::string& v) { _privateCnybtnTextProperty.SetValue(v, false); }
    bool CNYBtnInteractable() const { return _privateCNYBtnInteractableProperty.GetValue(); }
    void SetCNYBtnInteractable(bool v) { _privateCNYBtnInteractableProperty.SetValue(v, false); }

    // Scene data.
    engine::gui::Text* Text_ID = nullptr;
    engine::gui::Text* CNYNumber = nullptr;
    engine::Element* Img_Mask = nullptr;

    int32_t lastTime = kCountdownSeconds;
    int32_t id = 0;  // the amount chosen last (only the first can be withdrawn here)
    float timer = 0;

    // "m:ss 后 " for a minute or more, "ss 后 " below.
    static std::string CountdownText(int32_t secs);

    void ShowUI(Data data) override;
    // The id and the balance.
    void UpdateUI();

    // The withdraw button: binds WeChat on the first press, then withdraws the first amount.
    // Presses are ignored while a withdrawal is on its way.
    void ToCNY_Btn_Fun();
    bool WithdrawInFlight() const { return withdrawing_; }
    // The reply of a paid withdrawal.
    void OnWithdrawn(const nlohmann::json& data);

    // Leaves the My tab for the quiz.
    void Back_Btn_Fun();

protected:
    void Awake() override;
    void Update() override;

private:
    int32_t lastStored_ = -1;  // the multiple of 5 last written
    bool withdrawing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    void OnDestroy() override;
};
