#pragma once
// The player's own area, the My tab: the short id, the cash balance, the withdrawal amounts, the
// withdraw button with its start-up countdown, the two histories and the settings panel. The
// countdown survives restarts through "CnyLastTime" (seconds left, written at each multiple of 5).
// In hide mode a cover takes the place of everything about money; only the id and the settings
// remain.
#include "engine/base/MessageBus.h"
#include "game/rewards/CNYVesselItem.h"
#include "game/ui/Collection.h"
#include "game/ui/Property.h"
#include "game/ui/UIBase.h"
#include "game/widgets/VesselRefreshFinder.h"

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

    UIBinding::Property<bool> _privateSetPanelActiveProperty;
    UIBinding::Property<std::string> _privateVersionTextProperty;
    UIBinding::Property<bool> _privateSetHidePanelActiveProperty;
    UIBinding::Property<std::string> _privateCnybtnTextProperty;  // "Cnybtn": the scenes' name
    UIBinding::Property<bool> _privateCNYBtnInteractableProperty;

    bool SetPanelActive() const { return _privateSetPanelActiveProperty.GetValue(); }
    void SetSetPanelActive(bool v) { _privateSetPanelActiveProperty.SetValue(v, false); }
    std::string VersionText() const { return _privateVersionTextProperty.GetValue().value_or(""); }
    void SetVersionText(const std::string& v) { _privateVersionTextProperty.SetValue(v, false); }
    bool SetHidePanelActive() const { return _privateSetHidePanelActiveProperty.GetValue(); }
    void SetSetHidePanelActive(bool v) { _privateSetHidePanelActiveProperty.SetValue(v, false); }
    std::string CnybtnText() const { return _privateCnybtnTextProperty.GetValue().value_or(""); }
    void SetCnybtnText(const std::string& v) { _privateCnybtnTextProperty.SetValue(v, false); }
    bool CNYBtnInteractable() const { return _privateCNYBtnInteractableProperty.GetValue(); }
    void SetCNYBtnInteractable(bool v) { _privateCNYBtnInteractableProperty.SetValue(v, false); }
    UIBinding::Collection<CNYVesselItem>& CNYVesselItemCollection() { return amounts_; }

    // Scene data.
    engine::gui::Text* Text_ID = nullptr;
    engine::gui::Text* CNYNumber = nullptr;
    engine::Element* Img_Mask = nullptr;

    int32_t lastTime = kCountdownSeconds;
    float timer = 0;
    int32_t id = 0;  // the amount chosen last (only the first can be withdrawn here)
    CNYVesselItem* Last = nullptr;
    CNYVesselItem* StartItem = nullptr;
    bool isAddListener = false;
    VesselRefreshFinder refreshFinder;

    // "m:ss 后 " for a minute or more, "ss 后 " below.
    static std::string CountdownText(int32_t secs);
    // "version:1.0.0 channel:001".
    static std::string VersionLine();

    void ShowUI(Data data) override;
    void HidenUI() override;
    // The id, the balance and the amount list.
    void UpdateUI();
    // Marks the first amount withdrawn.
    void SetUI();
    void OnItemClick(UIBinding::ItemContext* context);
    void ToCMYWay_Click(int32_t index);

    // The withdraw button: binds WeChat on the first press, then withdraws the first amount.
    // Presses are ignored while a withdrawal is on its way.
    void ToCNY_Btn_Fun();
    bool WithdrawInFlight() const { return withdrawing_; }
    // The reply of a paid withdrawal.
    void OnWithdrawn(const nlohmann::json& data);

    // The withdrawal history (needs a bound WeChat account) and the coin history.
    void ToCNYList_Btn_Fun();
    void ToWallet_Btn_Fun();

    void OpenSetPanel();
    void CloseSetPanel();
    void PrivacyPolicyOnclick();
    void UserAgreementOnclick();
    void FeedBackOnclick();

    // Leaves the My tab for the quiz (not on the page itself: the tab bar is the way back).
    void Back_Btn_Fun();

protected:
    void Awake() override;
    void Update() override;
    void OnUIHidenBefor() override;

private:
    int32_t lastStored_ = -1;  // the multiple of 5 last written
    bool withdrawing_ = false;
    engine::ListenerHandle withdrawnListener_;
    UIBinding::Collection<CNYVesselItem> amounts_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    void OnDestroy() override;
};
