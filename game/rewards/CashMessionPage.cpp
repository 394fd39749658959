/*
 * Lists the cash missions against the player's level and carries a press on a reached row through
 * to payment. SetUI rebuilds the rows from ConfigInfo::CashTasks and UserInfo, and a row's button
 * leads through its Click to the page's OnClick. From there the path runs over the WeChat login
 * check, the delayed ShowAd routine, the video and the server request to OnPaid, which records the
 * id and calls SetUI again. ShowAdId and Alive keep claims from overlapping, and SetUI resets
 * both. The shared alive_ flag tells late callbacks that the page has been destroyed.
 */
#include "game/rewards/CashMessionPage.h"

#include "engine/base/Log.h"
#include "engine/base/Services.h"
#include "engine/gui/Selectable.h"
#include "engine/scene/Element.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/rewards/TipsPage.h"
#include "game/rewards/UI_Mession.h"
#include "game/ui/BottomCtrl.h"
#include "game/widgets/ImageSelect.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/TextSet.h"

#include <algorithm>
#include <cstdio>

namespace {

bool Contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Whole amounts keep their decimal, unlike CNYVesselItem::ShortAmount: 5 gives "5.0".
std::string OneDecimal(float yuan) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(yuan));
    return text;
}

}  // namespace

const engine::meta::TypeInfo& CashMessionPage::VesselItem::StaticType() {
    using V = CashMessionPage::VesselItem;
    // The quoted names keep the spellings the scene files use, so renaming a member must leave its
    // string alone.
    static const auto type = engine::meta::TypeInfo::Make<V, VesselBase>("VesselItem")
                                 .Field("Btn_Recive", &V::Btn_Recive)
                                 .Field("Recive_Select", &V::Recive_Select)
                                 .Field("Progress", &V::Progress)
                                 .Field("Title", &V::Title)
                                 .Field("CashNumber", &V::CashNumber)
                                 .Field("Locked", &V::Locked)
                                 .Field("Id", &V::Id)
                                 .Field("Recived", &V::Recived);
    return type;
}

void CashMessionPage::VesselItem::SetValue(engine::Element* templ) {
    VesselBase::SetValue(templ);
    if (Btn_Recive) Btn_Recive->onClick.AddListener([this] { Click(); });
    Recived = false;
}

void CashMessionPage::VesselItem::Click() {
    // SetUI disables the button of locked rows only, so presses on rows in progress or already
    // claimed do arrive here and are dropped by this test.
    if (progress >= 1 && !Recived && OnClick) OnClick(Id);
}

const engine::meta::TypeInfo& CashMessionPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<CashMessionPage, UIRoot<CashMessionPage>>("CashMessionPage")
                                 .Field("Template", &CashMessionPage::Template)
                                 .Field("Parent", &CashMessionPage::Parent)
                                 .Field("Tail", &CashMessionPage::Tail)
                                 .Field("CloseBtn", &CashMessionPage::CloseBtn)
                                 .Field("AloneBg", &CashMessionPage::AloneBg)
                                 .Field("ShowAdId", &CashMessionPage::ShowAdId)
                                 .Field("lastClick", &CashMessionPage::lastClick)
                                 .Field("Alive", &CashMessionPage::Alive)
                                 .Method("Close_Btn_Fun", &CashMessionPage::Close_Btn_Fun);
    return type;
}

void CashMessionPage::Awake() {
    UIRoot<CashMessionPage>::Awake();
    if (engine::Element* c = Child()) c->SetActive(false);
}

void CashMessionPage::OnDestroy() {
    *alive_ = false;
    engine::StopEverything(this);
    UIRoot<CashMessionPage>::OnDestroy();
}

void CashMessionPage::ShowUI() {
    // Cash missions pay; hide mode shows none.
    if (auto* game = GameMgr::Instance(); game && game->IsHideMode) return;
    UIRoot<CashMessionPage>::ShowUI();
}

void CashMessionPage::OnUIShowBefor() {
    // Alone (from the quiz page) the page brings its own backdrop and a way back.
    const bool alone = !UIRoot<UI_Mession>::ActiveIs();
    if (CloseBtn) CloseBtn->SetActive(alone);
    if (AloneBg) AloneBg->SetActive(alone);
    SetUI();
}

void CashMessionPage::Close_Btn_Fun() { HidenUI(); }

void CashMessionPage::SetUI() {
    // The pool is built once, from a copy of Template placed under Parent; later calls reuse it.
    if (!pool && Template && Parent) {
        engine::Element* copy = engine::Instantiate(Template, Parent);
        pool = std::make_unique<VesselPool<VesselItem>>(copy, true);
    }
    Alive = false;
    ShowAdId = -1;
    if (!pool) {
        engine::log::Error("cash missions: no row template or list parent in the scene");
        return;
    }
    pool->Clear();
    const auto& rows = ConfigInfo::CashTasks;
    for (size_t i = 0; i < rows.size(); ++i) {
        const CashTask& row = rows[i];
        VesselItem* item = pool->GetAItem();
        item->OnClick = [this](int32_t id) { OnClick(id); };
        // A row opens once the level reaches the goal of the row before it; the first is open from
        // the start. With goals 5, 10 and 20 at level 7, the first is reached, the second is open
        // at 0.7 and the third is locked because 7 < 10. This relies on the table's order.
        const bool locked = i > 0 && UserInfo::PlayerLevel < rows[i - 1].Goal;
        item->Id = row.Id;
        if (item->Title) item->Title->SetText({int64_t{UserInfo::PlayerLevel}, int64_t{row.Goal}});
        // The ratio is kept unclamped, 1.4 for level 7 and goal 5, since Click and the state only
        // ask whether it reaches 1; the bar gets it clamped to 0..1.
        item->progress = row.Goal <= 0 ? 1.0f : static_cast<float>(UserInfo::PlayerLevel) / static_cast<float>(row.Goal);
        if (item->Progress) item->Progress->SetValue(std::clamp(item->progress, 0.0f, 1.0f));
        if (item->Title) item->Title->element()->SetActive(!locked);
        if (item->Btn_Recive) item->Btn_Recive->SetInteractable(!locked);
        if (item->Locked) item->Locked->SetActive(locked);
        if (item->CashNumber) item->CashNumber->SetText(TextSet::Arg{OneDecimal(row.Reward)});
        item->Recived = Contains(UserInfo::ReceivedCashIds, row.Id);
        // The order of the tests matters: locked hides everything else, and a received mission
        // counts as claimed only while its goal is reached.
        item->state = locked                ? VesselItem::Lock
                      : item->progress < 1  ? VesselItem::InProgress
                      : item->Recived       ? VesselItem::Claimed
                                            : VesselItem::Claimable;
        if (item->Recive_Select) item->Recive_Select->SetValue(item->state);
        item->InitVessel(Parent);
        // Moving each row to the end in turn gives the table's order, whatever order the pool
        // hands its items out in. Tail is moved after the loop for the same reason, to stay below
        // the rows.
        item->element->SetAsLastSibling();
        item->Active();
    }
    if (Tail) Tail->SetAsLastSibling();
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
}

void CashMessionPage::OnClick(int32_t id) {
    lastClick = id;
    TipsPage::ShowTip("看完广告，现金立马到账");
    // Payment goes to the WeChat account, so without an openid the press only starts the login.
    // Returning before ShowAdId is set leaves the player free to press any row afterwards.
    if (!UserInfo::WXOpenid || UserInfo::WXOpenid->empty()) {
        if (auto* sdk = SDKMgr::Instance()) sdk->WXLogin();
        else engine::log::Warning("no SDK manager to bind WeChat");
        return;
    }
    // -1 means that no claim is under way. A second press on the same row passes this test and is
    // stopped by Alive in ShowAd.
    if (ShowAdId == -1) ShowAdId = id;
    else if (id != ShowAdId) return;  // another mission's claim is under way
    engine::StartRoutine(ShowAd(id), this, "CashMessionPage");
}

engine::Routine CashMessionPage::ShowAd(int32_t id) {
    // Set before the wait, so that a press during the delay cannot ask for a second video. It
    // stays set through the video and the request, until SetUI clears it.
    if (Alive) co_return;
    Alive = true;
    co_await engine::WaitSeconds(kAdDelay);
    auto* ads = AdMgr::Instance();
    if (!ads) {
        engine::log::Error("no ad service: cash mission {} cannot be claimed", id);
        co_return;
    }
    // The callback holds its own reference to the flag, which therefore outlives the page and must
    // be read before this is used. It is read again when the reply comes, as the page may be
    // destroyed between the two.
    ads->DailyTaskReward([this, id, alive = alive_] {
        if (!*alive) return;
        HttpHandler::ReceiveCashTask(id, [this, id, alive](const nlohmann::json&) {
            if (*alive) OnPaid(id);
        });
    });
}

void CashMessionPage::OnPaid(int32_t id) {
    TipsPage::ShowTip("领取成功，稍后请去微信查看");
    // The mission claimed, not the one pressed last: a press elsewhere meanwhile must not mark it.
    if (!Contains(UserInfo::ReceivedCashIds, id)) UserInfo::ReceivedCashIds.push_back(id);
    // Both calls follow the update of ReceivedCashIds: SetUI reads that list to show the row as
    // claimed, and it also frees ShowAdId and Alive for the next claim.
    if (auto* bar = BottomCtrl::Inst) bar->UpdateRedPoint();
    SetUI();
}
