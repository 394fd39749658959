/*
 * Shows the cash just won next to the total and offers two ways on. The texts and the guide are
 * filled in from the CashRedPageData before the page appears. The next-level button asks for a
 * video and then hides all pages and broadcasts the level start, while the cash button closes the
 * popup, answers the guide and opens the cash page.
 */
#include "game/rewards/CashRedPage.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "game/ads/AdMgr.h"
#include "game/core/Constant.h"
#include "game/quiz/GuidePage.h"
#include "game/rewards/CNYPage.h"
#include "game/ui/BottomCtrl.h"

#include <cstdio>

const engine::meta::TypeInfo& CashRedPage::StaticType() {
    using engine::meta::Access;
    static const auto type =
        engine::meta::TypeInfo::Make<CashRedPage, UIRoot<CashRedPage, CashRedPageData>>("CashRedPage")
            .Field("_privateCashTextProperty", &CashRedPage::_privateCashTextProperty, Access::NonPublic)
            .Field("_privateTotalTextProperty", &CashRedPage::_privateTotalTextProperty, Access::NonPublic)
            .Field("Guide", &CashRedPage::Guide)
            .Field("HandPos", &CashRedPage::HandPos)
            .Method("NextLevel_Btn_Fun", &CashRedPage::NextLevel_Btn_Fun)
            .Method("Cash_Btn_Fun", &CashRedPage::Cash_Btn_Fun);
    return type;
}

std::string CashRedPage::F2(float yuan) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(yuan));
    return text;
}

void CashRedPage::Awake() {
    UIRoot<CashRedPage, CashRedPageData>::Awake();
    // The finder has to scan the page's elements before SetRefres can fill Guide and HandPos from
    // them.
    finder.ReBuild(element());
    finder.SetRefres(this);
    if (engine::Element* c = Child()) c->SetActive(false);
    if (engine::Element* m = Mask()) m->SetActive(false);
}

void CashRedPage::OnDestroy() {
    *alive_ = false;
    UIRoot<CashRedPage, CashRedPageData>::OnDestroy();
}

void CashRedPage::ShowUI(Data data) {
    if (auto* game = GameMgr::Instance(); game && game->IsHideMode) return;
    UIRoot<CashRedPage, CashRedPageData>::ShowUI(data);
}

void CashRedPage::OnUIShowBefor(Data data) {
    SetCashText(F2(data.Cash));
    SetTotalText(F2(data.TotalCash));
    if (Guide) Guide->SetActive(data.isFirst);
}

void CashRedPage::NextLevel_Btn_Fun() {
    auto* ads = AdMgr::Instance();
    if (!ads) {
        engine::log::Error("no ad service: the cash popup's next level cannot be asked for");
        return;
    }
    // Without an ad service the popup stays open and no level starts. The callback captures only
    // the flag, not the page: if the page is gone by then, nothing is hidden and no level starts.
    ads->DoubleReward([alive = alive_] {
        if (!*alive) return;
        UIBase::HidenAll();
        engine::Bus().Broadcast(Constant::MSG_StartLevel, true);
    });
}

void CashRedPage::Cash_Btn_Fun() {
    HidenUI();
    if (Guide) Guide->SetActive(false);
    if (auto* guide = GuidePage::Instance()) {
        // Without a HandPos in the scene, the guide is given the zero position.
        const engine::Vector2 at = HandPos ? HandPos->AnchoredPosition() : engine::Vector2{};
        guide->AnswerGuide(false, at);
    }
    // IsFirst is always true from here, whatever isFirst the popup was shown with.
    if (auto* bar = BottomCtrl::Inst) bar->MyOpen(CNYPageData{.IsFirst = true});
}
