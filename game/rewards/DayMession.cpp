/*
 * Builds the mission rows from ConfigInfo::TaskConfigs and takes a reached row through video,
 * claim and optional double. A press goes from the item's ClickCallBack to OnClickReward, and
 * after the video SendClaim posts the id. OnClaimed then opens the reward popup, merges the
 * received ids and rebuilds the list, while the popup's answer goes out through SendDouble. The
 * claiming_ flag spans the request and is cleared by either kind of reply. Callbacks that touch
 * the page check the shared alive_ flag first, because they can arrive after its destruction.
 */
#include "game/rewards/DayMession.h"

#include "engine/base/Log.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/DataUtil.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/net/UMengEvent.h"
#include "game/quiz/RewardJewelPage.h"
#include "game/rewards/RewardReply.h"
#include "game/rewards/TipsPage.h"
#include "game/ui/BottomCtrl.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

void Track(const char* id) {
    if (auto* sdk = SDKMgr::Instance()) sdk->UpdateUMengEvent(id);
}

}  // namespace

const engine::meta::TypeInfo& DayMession::MissionItem::StaticType() {
    using engine::meta::Access;
    using M = DayMession::MissionItem;
    static const auto type =
        engine::meta::TypeInfo::Make<M, UIBinding::ItemContext>("MissionItem")
            .Field("ID", &M::ID)
            .Field("_privateTitleProperty", &M::_privateTitleProperty, Access::NonPublic)
            .Field("_privateTextProcesProperty", &M::_privateTextProcesProperty, Access::NonPublic)
            .Field("_privateProgressProperty", &M::_privateProgressProperty, Access::NonPublic)
            .Field("_privateProgressMaxProperty", &M::_privateProgressMaxProperty, Access::NonPublic)
            .Field("_privateRewardCntProperty", &M::_privateRewardCntProperty, Access::NonPublic)
            .Field("_privateRewardBtnImageProperty", &M::_privateRewardBtnImageProperty, Access::NonPublic)
            .Field("_privateRewardBtnInteractableProperty", &M::_privateRewardBtnInteractableProperty, Access::NonPublic)
            .Method("RewardOnclick", &M::RewardOnclick);
    return type;
}

void DayMession::MissionItem::RewardOnclick() {
    if (ClickCallBack) ClickCallBack(ID);
}

void DayMession::MissionItem::SetRewardBtn(int32_t i) {
    // Image and interactability are set together from one state, so a button that looks claimed or
    // in progress cannot be pressed.
    _privateRewardBtnImageProperty.SetValue(i, false);
    _privateRewardBtnInteractableProperty.SetValue(i == Claimable, false);
}

const engine::meta::TypeInfo& DayMession::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<DayMession, UIRoot<DayMession>>("DayMession")
                                 .Accessor<DayMession>("DayMessionCollection", &DayMession::DayMessionCollection);
    return type;
}

void DayMession::Awake() {
    UIRoot<DayMession>::Awake();
    if (engine::Element* c = Child()) c->SetActive(false);
}

void DayMession::OnDestroy() {
    *alive_ = false;
    UIRoot<DayMession>::OnDestroy();
}

void DayMession::OnUIShowBefor() {
    SetUI();
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
}

std::string DayMession::TitleOf(const TaskConfig& row) {
    std::string title = row.Text;
    const std::string goal = std::to_string(row.Goal);
    // The search resumes behind the inserted digits, so repeated placeholders are all replaced:
    // with goal 10, "{0} of {0}" becomes "10 of 10".
    for (size_t at = title.find("{0}"); at != std::string::npos; at = title.find("{0}", at + goal.size()))
        title.replace(at, 3, goal);
    return title;
}

void DayMession::Append(const TaskConfig& row, int32_t passed, bool claimed) {
    auto item = std::make_shared<MissionItem>();
    item->ID = row.Id;
    item->SetTitle(TitleOf(row));
    // The count is not capped at the goal: 7 levels passed against a goal of 5 reads "7/5".
    item->SetTextProces(std::to_string(passed) + "/" + std::to_string(row.Goal));
    // A goal of 0 (or below, what a malformed goal reads as) is reached: a full bar, no division by it.
    const bool noGoal = row.Goal <= 0;
    item->SetProgress(noGoal ? 1 : passed);
    item->SetProgressMax(noGoal ? 1 : row.Goal);
    // An unclaimed row of Type1 2 shows the fixed million text in place of its reward; once
    // claimed it shows the number from the table like the others.
    item->SetRewardCnt(!claimed && row.Type1 == 2 ? kMillionText : std::to_string(row.Reward));
    // Claimed is tested first, so a received mission never becomes claimable again, whatever the
    // level count says.
    item->SetRewardBtn(claimed ? MissionItem::Claimed : passed < row.Goal ? MissionItem::InProgress : MissionItem::Claimable);
    item->ClickCallBack = [this](int32_t id) { OnClickReward(id); };
    dayMessionCollection_.Add(std::move(item));
}

void DayMession::SetUI() {
    if (dayMessionCollection_.Count() > 0) dayMessionCollection_.Clear();
    // The current level is not passed yet: at level 8 the count is 7. A level of 0 gives 0 instead
    // of -1.
    const int32_t passed = std::max(UserInfo::NowLevel - 1, 0);
    const auto& rows = ConfigInfo::TaskConfigs;
    // Two passes over the table put unclaimed rows first and keep the table's order within each
    // group. With 12 rows of which 3 are claimed, the 9 unclaimed ones come first and a single
    // claimed one fills the tenth place.
    for (const auto& row : rows) {
        if (dayMessionCollection_.Count() >= kMaxRows) return;  // full of unclaimed: no claimed row shows
        if (!Contains(UserInfo::ReceivedTaskIds, row.Id)) Append(row, passed, false);
    }
    for (const auto& row : rows) {
        if (dayMessionCollection_.Count() >= kMaxRows) return;
        if (Contains(UserInfo::ReceivedTaskIds, row.Id)) Append(row, passed, true);
    }
}

void DayMession::OnClickReward(int32_t index) {
    if (claiming_) return;  // the verified video's claim is on its way
    Track(UMengEvent::Task_Click);
    auto* ads = AdMgr::Instance();
    if (!ads) {
        engine::log::Error("no ad service: mission {} cannot be claimed", index);
        return;
    }
    // Nothing is locked while the video plays; claiming_ is set only once the claim is sent. The
    // callback therefore tests it again, so that a second video finishing during a claim sends no
    // second request.
    ads->DailyTaskReward([this, index, alive = alive_] {
        if (!*alive || claiming_) return;
        Track(UMengEvent::task_Receive);
        SendClaim(index);
    });
}

void DayMession::SendClaim(int32_t id) {
    claiming_ = true;
    // The claim goes with a refusal handler: a refusal must unlock the rows as well as toast.
    HttpHandler::PostRequest(
        "/game/receiveTask", {{"taskId", std::to_string(id)}, {"isDouble", "0"}},
        [this, id, alive = alive_](const nlohmann::json& data) {
            if (!*alive) return;
            // Unlocked before OnClaimed, which rebuilds the rows and opens the popup, so the page
            // is already free for the next claim.
            claiming_ = false;
            OnClaimed(id, data);
        },
        HttpHandler::RefusalCallback([this, alive = alive_](const std::string& msg) {
            // The message is shown even if the page is gone, since the tip does not need it; only
            // the unlocking depends on the flag.
            TipsPage::ShowTip(msg);
            if (*alive) claiming_ = false;
        }));
}

void DayMession::OnClaimed(int32_t id, const nlohmann::json& data) {
    // A reply that is no object, or has no diamond count, opens the popup with 0.
    const int32_t diamond = data.is_object() ? DataUtil::TryGetInt(data, "diamond", 0) : 0;
    // The handler is one static slot, replaced by each claim, and is set before the popup opens so
    // that its answer finds this mission's id.
    RewardJewelPage::DoubleCallBack = [this, id, alive = alive_](int32_t, bool doubleIs) {
        if (*alive) SendDouble(id, doubleIs);
    };
    RewardJewelPage::Active("", diamond);
    RewardReply::BroadcastDiamondTotal(data, "mission");
    // The server's list is merged, not copied over: {1, 2} with a reply of [2, 3] becomes {1, 2,
    // 3}. Entries that are not integers are skipped. Only when the list is absent is the claimed
    // id added by itself.
    if (data.is_object() && data.contains("taskIds") && data["taskIds"].is_array()) {
        for (const auto& v : data["taskIds"]) {
            if (!v.is_number_integer()) continue;
            const auto taskId = v.get<int32_t>();
            if (!Contains(UserInfo::ReceivedTaskIds, taskId)) UserInfo::ReceivedTaskIds.push_back(taskId);
        }
    } else if (!Contains(UserInfo::ReceivedTaskIds, id)) {
        engine::log::Warning("mission reply without \"taskIds\"; mission {} marked claimed", id);
        UserInfo::ReceivedTaskIds.push_back(id);
    }
    // Run after the merge, because SetUI sorts rows by ReceivedTaskIds: the claimed row moves
    // behind the unclaimed ones, or drops out if those fill the page.
    SetUI();
    if (auto* bar = BottomCtrl::Inst) bar->UpdateRedPoint();
}

void DayMession::SendDouble(int32_t id, bool doubleIs) {
    // Sent for both answers, with doubleIs telling the server which one it was. The reply handler
    // captures nothing from the page and so needs no alive_ test.
    HttpHandler::ReceiveDailyTask(id, doubleIs, [](const nlohmann::json& data) {
        RewardReply::BroadcastDiamondTotal(data, "mission double");
    });
}
