/*
 * Runs the task tab: a header with coins, cash value and level above two sub-pages, of which
 * Select opens one and closes the other. Awake wires the buttons and arranges the tabs but opens
 * nothing; each show then starts on the main missions and fills the header from UserInfo. While
 * the page is visible, a bus message with the new coin total refreshes the header. Hiding the page
 * closes both sub-pages.
 */
#include "game/rewards/UI_Mession.h"

#include "engine/gui/Image.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/rewards/CashMessionPage.h"
#include "game/rewards/DayMession.h"
#include "game/ui/BottomCtrl.h"
#include "game/widgets/TextSet.h"

const engine::meta::TypeInfo& UI_Mession::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<UI_Mession, UIRoot<UI_Mession>>("UI_Mession")
                                 .Field("Btn_MainMession", &UI_Mession::Btn_MainMession)
                                 .Field("Btn_CashMession", &UI_Mession::Btn_CashMession)
                                 .Field("IS_MainMession", &UI_Mession::IS_MainMession)
                                 .Field("IS_CashMession", &UI_Mession::IS_CashMession)
                                 .Field("selects", &UI_Mession::selects)
                                 .Field("SelectColor", &UI_Mession::SelectColor)
                                 .Field("NormalScale", &UI_Mession::NormalScale)
                                 .Field("CashNumber", &UI_Mession::CashNumber)
                                 .Field("AboutCashNumber", &UI_Mession::AboutCashNumber)
                                 .Field("LevelText", &UI_Mession::LevelText)
                                 .Field("PlayerIcon", &UI_Mession::PlayerIcon)
                                 .Field("CashMy", &UI_Mession::CashMy)
                                 .Method("Click_MainMession_Select", &UI_Mession::Click_MainMession_Select)
                                 .Method("Click_CashMession_Select", &UI_Mession::Click_CashMession_Select)
                                 .Method("MyCashTo", &UI_Mession::MyCashTo);
    return type;
}

// Integer division cuts off the rest instead of rounding: 999 gives "999", 1000 gives "1K" and
// 1999 still gives "1K".
std::string UI_Mession::CoinText(int64_t diamond) {
    if (diamond < 1000) return std::to_string(diamond);
    return std::to_string(diamond / 1000) + "K";
}

void UI_Mession::Awake() {
    UIRoot<UI_Mession>::Awake();
    finder.ReBuild(element());
    if (Btn_MainMession) Btn_MainMession->onClick.AddListener([this] { Click_MainMession_Select(); });
    if (Btn_CashMession) Btn_CashMession->onClick.AddListener([this] { Click_CashMession_Select(); });
    if (CashMy) CashMy->onClick.AddListener([this] { MyCashTo(); });
    // While the page shows, its header follows every new coin total.
    _listeners.push_back(engine::Bus().AddListenerOf<int64_t>(Constant::MSG_SetDiamondUI, [this](int64_t total) {
        if (ActiveIs()) ShowHeader(total);
    }));
    // The tabs as for the main missions, without showing either sub-page yet.
    for (size_t i = 0; i < selects.size() && i < 2; ++i)
        if (selects[i]) selects[i]->SetLocalScale(i == 0 ? engine::Vector3{1, 1, 1} : NormalScale);
    if (selects.size() >= 2 && selects[1] && selects[0]) {
        selects[1]->SetAsFirstSibling();
        selects[0]->SetAsLastSibling();
    }
    if (engine::Element* c = Child()) c->SetActive(false);
}

// The check sits in front of the base call, so in hide mode OnUIShow is not reached from here and
// no sub-page opens. Without a GameMgr the page shows normally.
void UI_Mession::ShowUI() {
    // Missions pay; hide mode shows none.
    if (auto* game = GameMgr::Instance(); game && game->IsHideMode) return;
    UIRoot<UI_Mession>::ShowUI();
}

// Select(false) drops the tab chosen last time, so cashSelected_ does not carry over from one show
// to the next.
void UI_Mession::OnUIShow() {
    Select(false);
    ShowHeader(UserInfo::DiamondCnt);
    if (LevelText) LevelText->SetText(TextSet::Arg{int64_t{UserInfo::PlayerLevel}});
    // Without a loaded avatar the icon keeps the picture it already has.
    if (PlayerIcon && UserInfo::UserAvatar) PlayerIcon->SetTexture(UserInfo::UserAvatar);
}

// The cash value is worked out from the exact count, not from the shortened text: 1999 coins show
// as "1K", but ToCNY gets 1999.
void UI_Mession::ShowHeader(int64_t diamond) {
    if (CashNumber) CashNumber->SetText(CoinText(diamond));
    if (AboutCashNumber) AboutCashNumber->SetText(TextSet::Arg{Utils::ToCNY(diamond)});
}

// Closes both without asking cashSelected_, so neither sub-page can stay open after its parent.
void UI_Mession::OnUIHidenBefor() {
    UIRoot<DayMession>::Disable();
    CashMessionPage::Disable();
}

void UI_Mession::Select(bool cash) {
    cashSelected_ = cash;
    const engine::Color white = engine::Color::White();
    // Despite its name, SelectColor tints the tab that is not selected; the selected one is drawn
    // in plain white.
    if (IS_MainMession) IS_MainMession->SetColor(cash ? SelectColor : white);
    if (IS_CashMession) IS_CashMession->SetColor(cash ? white : SelectColor);
    // Both tabs are needed, since one is shrunk and moved first among its siblings while the other
    // gets full size and moves last. If either is missing, only this arrangement is skipped and
    // the sub-pages still switch.
    if (selects.size() >= 2 && selects[0] && selects[1]) {
        engine::Element* on = selects[cash ? 1 : 0];
        engine::Element* off = selects[cash ? 0 : 1];
        off->SetLocalScale(NormalScale);
        off->SetAsFirstSibling();
        on->SetLocalScale({1, 1, 1});
        on->SetAsLastSibling();
    }
    // The page being left is disabled before the other is activated, so the two are not open
    // together.
    if (cash) {
        UIRoot<DayMession>::Disable();
        CashMessionPage::Active();
    } else {
        CashMessionPage::Disable();
        UIRoot<DayMession>::Active();
    }
}

void UI_Mession::Click_MainMession_Select() { Select(false); }

void UI_Mession::Click_CashMession_Select() { Select(true); }

// Goes through the tab bar's own click handler, so the bar makes the switch itself; without a bar
// the button does nothing.
void UI_Mession::MyCashTo() {
    if (auto* bar = BottomCtrl::Inst) bar->MyClick();
}
