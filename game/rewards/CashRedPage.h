#pragma once
// The level cash popup: after the first free level red packet it shows the cash just won and the
// cash total, and leads on to the next level (after a rewarded video) or to the cash page. Never
// shown in hide mode.
#include "game/core/GameMgr.h"
#include "game/ui/Property.h"
#include "game/ui/UIBase.h"
#include "game/widgets/VesselRefreshFinder.h"

#include <memory>
#include <string>

class CashRedPage : public UIRoot<CashRedPage, CashRedPageData> {
public:
    using Data = CashRedPageData;
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    UIBinding::Property<std::string> _privateCashTextProperty;
    UIBinding::Property<std::string> _privateTotalTextProperty;
    std::string CashText() const { return _privateCashTextProperty.GetValue().value_or(""); }
    void SetCashText(const std::string& v) { _privateCashTextProperty.SetValue(v, false); }
    std::string TotalText() const { return _privateTotalTextProperty.GetValue().value_or(""); }
    void SetTotalText(const std::string& v) { _privateTotalTextProperty.SetValue(v, false); }

    // Found among the page's tagged children at creation.
    engine::Element* Guide = nullptr;
    engine::Element* HandPos = nullptr;
    VesselRefreshFinder finder{"CashRedPage"};

    // Two decimals ("F2").
    static std::string F2(float yuan);

    void ShowUI(Data data) override;
    void NextLevel_Btn_Fun();
    void Cash_Btn_Fun();

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnUIShowBefor(Data data) override;

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
