/*
 * Runs the player's page: Update counts the withdraw button down, UpdateUI fills the id, the
 * balance and the amount rows, and ToCNY_Btn_Fun sends the withdrawal. ShowUI refreshes the
 * content before the base class shows the page. A paid reply reaches OnWithdrawn, which updates
 * the shared UserInfo values, broadcasts the new balance and redraws the rows. Row taps arrive by
 * two ways: OnItemClick moves the highlight, and ToCMYWay_Click records the index in id.
 */
#include "game/rewards/CNYPage.h"

#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/gui/Text.h"
#include "engine/native/Browser.h"
#include "engine/store/SettingsStore.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/net/Channel.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/quiz/GuidePage.h"
#include "game/rewards/AgreementPage.h"
#include "game/rewards/CNYListPage.h"
#include "game/rewards/FeedBackPageCtrl.h"
#include "game/rewards/RewardReply.h"
#include "game/rewards/TipsPage.h"
#include "game/rewards/WalletPage.h"
#include "game/ui/BottomCtrl.h"
#include "game/widgets/VesselRefresh.h"

#include <cmath>

CNYPage::Data CNYPage::DefaultData{};

const engine::meta::TypeInfo& CNYPage::StaticType() {
    using engine::meta::Access;
    static const auto type =
        engine::meta::TypeInfo::Make<CNYPage, UIRoot<CNYPage, CNYPageData>>("CNYPage")
            .Field("Text_ID", &CNYPage::Text_ID)
            .Field("CNYNumber", &CNYPage::CNYNumber)
            .Field("Img_Mask", &CNYPage::Img_Mask)
            .Field("_privateSetPanelActiveProperty", &CNYPage::_privateSetPanelActiveProperty, Access::NonPublic)
            .Field("_privateVersionTextProperty", &CNYPage::_privateVersionTextProperty, Access::NonPublic)
            .Field("_privateSetHidePanelActiveProperty", &CNYPage::_privateSetHidePanelActiveProperty, Access::NonPublic)
            .Field("_privateCnybtnTextProperty", &CNYPage::_privateCnybtnTextProperty, Access::NonPublic)
            .Field("_privateCNYBtnInteractableProperty", &CNYPage::_privateCNYBtnInteractableProperty, Access::NonPublic)
            .Accessor<CNYPage>("CNYVesselItemCollection", &CNYPage::CNYVesselItemCollection)
            .Method("Back_Btn_Fun", &CNYPage::Back_Btn_Fun)
            .Method("ToCNY_Btn_Fun", &CNYPage::ToCNY_Btn_Fun)
            .Method("ToCNYList_Btn_Fun", &CNYPage::ToCNYList_Btn_Fun)
            .Method("ToWallet_Btn_Fun", &CNYPage::ToWallet_Btn_Fun)
            .Method("OpenSetPanel", &CNYPage::OpenSetPanel)
            .Method("CloseSetPanel", &CNYPage::CloseSetPanel)
            .Method("PrivacyPolicyOnclick", &CNYPage::PrivacyPolicyOnclick)
            .Method("UserAgreementOnclick", &CNYPage::UserAgreementOnclick)
            .Method("FeedBackOnclick", &CNYPage::FeedBackOnclick);
    return type;
}

// Minutes are not split into hours, and the seconds are padded to two digits: 125 gives "2:05 后 ",
// 9 gives "09 后 ". Zero or less gives an empty text.
std::string CNYPage::CountdownText(int32_t secs) {
    if (secs <= 0) return "";
    std::string text;
    if (secs >= 60) text = std::to_string(secs / 60) + ":";
    const int32_t rest = secs % 60;
    text += (rest < 10 ? "0" : "") + std::to_string(rest);
    return text + " 后 ";
}

std::string CNYPage::VersionLine() { return std::string("version:") + GameMgr::AppVersion + " channel:" + Channel::ChannelID; }

// ---- life cycle and countdown ----------------------------------------------------------------

void CNYPage::Awake() {
    UIRoot<CNYPage, CNYPageData>::Awake();
    SetSetPanelActive(false);
    refreshFinder = VesselRefresh::FillFromTags(*this);
    DefaultData.IsFirst = false;
    lastTime = engine::Settings().GetInt(kLastTimeKey, kCountdownSeconds);
    lastStored_ = lastTime;  // stored already, or the default a later read gives back: no write for it
    // A countdown that ran out in an earlier run opens the button at once, without waiting for the
    // first Update.
    if (lastTime <= 0) {
        SetCnybtnText("");
        SetCNYBtnInteractable(true);
    }
    SetSetHidePanelActive(false);
}

// lastTime stays at its starting value while timer gathers the time passed; their difference is
// what remains. Once lastTime is 0, each call just keeps the button open and the text empty.
void CNYPage::Update() {
    if (lastTime <= 0) {
        SetCnybtnText("");
        SetCNYBtnInteractable(true);
        return;
    }
    SetCNYBtnInteractable(false);
    auto* app = engine::App::Current();
    timer += app ? static_cast<float>(app->GetTime().deltaTime) : 0.0f;
    // Rounding up keeps a started second on display: 900 - 899.3 shows 1, and 0 comes only when
    // the whole time has passed.
    const int32_t secs = static_cast<int32_t>(std::ceil(lastTime - timer));
    if (secs <= 0) {
        // Stepping past the end stores 0 (not the last multiple of 5) and shows no countdown.
        lastTime = 0;
        // The button is still disabled in this frame; the next Update sees lastTime 0 and enables
        // it.
        engine::Settings().SetInt(kLastTimeKey, 0);
        SetCnybtnText("");
        return;
    }
    SetCnybtnText(CountdownText(secs));
    // One value of secs lasts for many frames, so the comparison with lastStored_ limits it to one
    // write. Starting from 900, the first write is 895; a player who leaves at 893 resumes from
    // 895.
    if (secs % 5 == 0 && secs != lastStored_) {
        lastStored_ = secs;
        engine::Settings().SetInt(kLastTimeKey, secs);
    }
}

// Callbacks of a withdrawal still on its way hold this flag and check it before they touch the
// page.
void CNYPage::OnDestroy() {
    *alive_ = false;
    if (isAddListener) engine::Bus().RemoveListener(withdrawnListener_);
    isAddListener = false;
    UIRoot<CNYPage, CNYPageData>::OnDestroy();
}

void CNYPage::ShowUI(Data data) {
    auto* game = GameMgr::Instance();
    // Set before the page appears; ToCNY_Btn_Fun and the two history buttons read this same
    // property to refuse presses in hide mode.
    SetSetHidePanelActive(game && game->IsHideMode);
    UpdateUI();
    if (Img_Mask) Img_Mask->SetActive(data.IsFirst);
    UIRoot<CNYPage, CNYPageData>::ShowUI(data);
    GameMgr::HideFeedAd();
}

void CNYPage::OnUIHidenBefor() {
    // The two history pages and the settings panel are opened from here, so they close together
    // with this page.
    CNYListPage::Disable();
    WalletPage::Disable();
    SetSetPanelActive(false);
}

void CNYPage::HidenUI() {
    UIRoot<CNYPage, CNYPageData>::HidenUI();
    // UpdateUI subscribes again on the next show. The flag keeps the two in step, so that repeated
    // refreshes register one listener.
    if (isAddListener) {
        engine::Bus().RemoveListener(withdrawnListener_);
        isAddListener = false;
    }
}

void CNYPage::Back_Btn_Fun() {
    Disable();
    // The tab bar moves on to the quiz, so that the My tab takes presses again.
    if (auto* bar = BottomCtrl::Inst) bar->SongClick();
}

// ---- the amounts ------------------------------------------------------------------------------

void CNYPage::UpdateUI() {
    if (Text_ID) Text_ID->SetText(Utils::GetDeviceMD5().substr(0, 8));
    if (CNYNumber) CNYNumber->SetText(Utils::ToCNY(UserInfo::DiamondCnt));
    if (!isAddListener) {
        withdrawnListener_ = engine::Bus().AddListener(Constant::MSG_WithdrawalSecceed, [this] { SetUI(); });
        isAddListener = true;
    }
    const auto& rows = ConfigInfo::CashConfigs;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int index = static_cast<int>(i);
        CNYVesselItem* item = amounts_.GetItem(index);
        if (!item) {
            amounts_.Add(std::make_shared<CNYVesselItem>());
            item = amounts_.GetItem(index);
            // Added only when the row is created: UpdateUI runs again and again over the same
            // rows, and a subscription on each run would pile up handlers.
            item->OnItemClick.Add(this, [this](UIBinding::ItemContext* clicked) { OnItemClick(clicked); });
        }
        // Both are plain pointers to an item that amounts_ holds. Last goes back to the first row
        // on each refresh, and StartItem is the row SetUI marks as withdrawn.
        if (i == 0) Last = StartItem = item;
        item->OnClick = [this](int32_t chosen) { ToCMYWay_Click(chosen); };
        item->ID = index;
        // The first argument is true for rows below RedNum: with RedNum 1 it holds for row 0
        // alone.
        item->SetValue(index < UserInfo::RedNum, rows[i].IsNew, i == 0);
        item->SetUI(rows[i].CashNum);
    }
}

void CNYPage::SetUI() {
    // No first row exists until UpdateUI has run with at least one configured amount.
    if (!StartItem) return;
    StartItem->IsGetted = true;
    StartItem->SetUI();
}

void CNYPage::OnItemClick(UIBinding::ItemContext* context) {
    auto* clicked = dynamic_cast<CNYVesselItem*>(context);
    if (!clicked) return;
    // Only the row left behind is changed here; a second tap on the same row must not deselect it.
    if (Last && Last != clicked) {
        Last->IsSelect = false;
        Last->SetUI();
    }
    Last = clicked;
}

void CNYPage::ToCMYWay_Click(int32_t index) { id = index; }

// ---- withdrawal -------------------------------------------------------------------------------

void CNYPage::ToCNY_Btn_Fun() {
    if (withdrawing_ || SetHidePanelActive()) return;
    // No amounts configured is the same as not enough coins: nothing to withdraw.
    if (id >= 1 || ConfigInfo::CashConfigs.empty() ||
        UserInfo::DiamondCnt < ConfigInfo::CashConfigs[static_cast<size_t>(id)].CashNeed) {
        TipsPage::ShowTip("金币数量未达到提现要求！");
        return;
    }
    // The mask and the guide go away before the account check, so they are gone even when this
    // press only leads to the WeChat login.
    if (Img_Mask) Img_Mask->SetActive(false);
    if (auto* guide = GuidePage::Instance()) guide->AnswerGuide(false);
    // Without a bound account the press starts the login and ends here; the withdrawal needs
    // another press afterwards.
    if (!UserInfo::WXOpenid || UserInfo::WXOpenid->empty()) {
        if (auto* sdk = SDKMgr::Instance()) sdk->WXLogin();
        else engine::log::Warning("no SDK manager to bind WeChat");
        return;
    }
    // Set before the request goes out, so that a second press cannot post another withdrawal.
    withdrawing_ = true;
    const int32_t redId = ConfigInfo::CashConfigs.front().Id;
    // A lost answer offers the retry, which resends this request with its key: the press stays
    // taken until an answer comes.
    HttpHandler::PostRequest(
        "/game/redWithdraw", {{"redId", std::to_string(redId)}},
        [this, alive = alive_](const nlohmann::json& data) {
            // The flag comes first because withdrawing_ and OnWithdrawn belong to the page, which
            // may be gone by now.
            if (!*alive) return;
            withdrawing_ = false;
            OnWithdrawn(data);
        },
        HttpHandler::RefusalCallback([this, alive = alive_](const std::string& msg) {
            // The tip does not use this page, so the refusal is shown even after the page is
            // destroyed; only the in-flight mark needs it alive.
            TipsPage::ShowTip(msg);
            if (*alive) withdrawing_ = false;
        }));
}

// RedNum and DiamondCnt are stored before UpdateUI because it reads both for the rows and the
// balance. The current RedNum is passed as the fallback, and without a total in the reply the
// balance stays as it was and nothing is broadcast.
void CNYPage::OnWithdrawn(const nlohmann::json& data) {
    TipsPage::ShowTip("提现成功，请在微信查看");
    UserInfo::RedNum = DataUtil::TryGetInt(data, "redNum", UserInfo::RedNum);
    if (auto total = RewardReply::DiamondTotal(data, "withdrawal")) {
        UserInfo::DiamondCnt = *total;
        engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, static_cast<int64_t>(*total));
    }
    SetUI();
    UpdateUI();
}

// ---- histories and settings -------------------------------------------------------------------

void CNYPage::ToCNYList_Btn_Fun() {
    if (SetHidePanelActive()) return;
    // Unlike the withdraw button, this one only asks the player to bind WeChat and does not start
    // the login.
    if (!UserInfo::WXOpenid || UserInfo::WXOpenid->empty()) {
        TipsPage::ShowTip("请先绑定微信");
        return;
    }
    CNYListPage::Active();
}

// The coin history needs no bound account, so hide mode is the only bar.
void CNYPage::ToWallet_Btn_Fun() {
    if (SetHidePanelActive()) return;
    WalletPage::Active();
}

void CNYPage::OpenSetPanel() {
    SetSetPanelActive(true);
    SetVersionText(VersionLine());
}

void CNYPage::CloseSetPanel() { SetSetPanelActive(false); }

namespace {
// The address comes from AgreementPage::WebPage, so both pages lead to the same documents. A
// browser that does not open is only logged; the player sees no message.
void OpenPolicy(const char* path) {
    const std::string url = AgreementPage::WebPage(path);
    engine::log::Info("打开网页 {}", url);
    if (!engine::native::OpenUrl(url)) engine::log::Warning("the browser did not take {}", url);
}
}  // namespace

void CNYPage::PrivacyPolicyOnclick() { OpenPolicy(AgreementPage::PolicyPath); }

void CNYPage::UserAgreementOnclick() { OpenPolicy(AgreementPage::ServicePath); }

void CNYPage::FeedBackOnclick() {
    // The feedback page is looked up on each press, and a scene without one gets only a log line.
    if (auto* feedback = FeedBackPageCtrl::Instance()) feedback->ShowPage();
    else engine::log::Warning("no feedback page in the scene");
}
