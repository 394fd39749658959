#pragma once
// The task tab: the player's coins, their cash value and level over two sub-tabs, the main
// missions (DayMession) and the cash missions (CashMessionPage). ("Mession" is the name the tab
// bar and the scene files use.)
#include "engine/base/Math.h"
#include "game/ui/UIBase.h"
#include "game/widgets/VesselRefreshFinder.h"

#include <vector>

namespace engine::gui {
class Button;
class Image;
class RawImage;
class Text;
}  // namespace engine::gui
class TextSet;

class UI_Mession : public UIRoot<UI_Mession> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Scene data.
    engine::gui::Button* Btn_MainMession = nullptr;
    engine::gui::Button* Btn_CashMession = nullptr;
    engine::gui::Image* IS_MainMession = nullptr;
    engine::gui::Image* IS_CashMession = nullptr;
    std::vector<engine::Element*> selects;  // [0] the main-missions tab, [1] the cash-missions tab
    engine::Color SelectColor{0.78f, 0.74f, 0.9f, 1};
    engine::Vector3 NormalScale{0.9f, 0.9f, 1};
    engine::gui::Text* CashNumber = nullptr;
    TextSet* AboutCashNumber = nullptr;
    TextSet* LevelText = nullptr;
    engine::gui::RawImage* PlayerIcon = nullptr;
    engine::gui::Button* CashMy = nullptr;

    // The page's tagged elements, built at creation.
    VesselRefreshFinder finder{"UI_Mession"};

    // The coin count of the header: the count below 1000, else whole thousands and "K".
    static std::string CoinText(int64_t diamond);

    void ShowUI() override;

    void Click_MainMession_Select();
    void Click_CashMession_Select();
    void MyCashTo();

    bool CashSelected() const { return cashSelected_; }

protected:
    void Awake() override;
    void OnUIShow() override;
    void OnUIHidenBefor() override;

private:
    void Select(bool cash);
    void ShowHeader(int64_t diamond);

    bool cashSelected_ = false;
};
