#include "game/rewards/CNYPage.h"

#include "engine/base/App.h"
#include "engine/store/SettingsStore.h"
#include "engine/base/Log.h"
#include "engine/gui/Text.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/quiz/GuidePage.h"
#include "game/rewards/TipsPage.h"
#include "game/ui/BottomCtrl.h"

#include <cmath>

CNYPage::Data CNYPage::DefaultData{};

const engine::meta::TypeInfo& CNYPage::StaticType() {
    using engine::meta::Access;
    static const auto type =
        engine::meta::TypeInfo::Make<CNYPage, UIRoot<CNYPage, CNYPageData>>("CNYPage")
            .Field("Text_ID", &CNYPage::Text_ID)
            .Field("CNYNumber", &CNYPage::CNYNumber)
            .Field("Img_Mask", &CNYPage::Img_Mask)
            .Field("_privateSetHidePanelActiveProperty", &CNYPage::_privateSetHidePanelActiveProperty, Access::NonPublic)
            .Field("_privateCnybtnTextProperty", &CNYPage::_privateCnybtnTextProperty, Access::NonPublic)
            .Field("_privateCNYBtnInteractableProperty", &CNYPage::_privateCNYBtnInteractableProperty, Access::NonPublic)
            .Method("Back_Btn_Fun", &CNYPage::Back_Btn_Fun)
            .Method("ToCNY_Btn_Fun", &CNYPage::ToCNY_Btn_Fun);
    return type;
}

std::string CNYPage::CountdownText(int32_t secs) {
    if (secs <= 0) return "";
    std::string text;
    if (secs >= 60) text = std::to_string(secs / 60) + ":";
    const int32_t rest = secs % 60;
    text += (rest < 10 ? "0" : "") + std::to_string(rest);
    return text + " 后 ";
}

void CNYPage::Awake() {
    UIRoot<CNYPage, CNYPageData>::Awake();
    DefaultData.IsFirst = false;
    lastTime = engine::Settings().GetInt(kLastTimeKey, kCountdownSeconds);
    if (lastTime <= 0) {
        SetCnybtnText("");
        SetCNYBtnInteractable(true);
    }
    SetSetHidePanelActive(false);
}

void CNYPage::Update() {
    if (lastTime <= 0) {
        SetCnybtnText("");
        SetCNYBtnInteractable(true);
        return;
    }
    SetCNYBtnInteractable(false);
    auto* app = engine::App::Current();
    timer += app ? static_cast<float>(app->GetTime().deltaTime) : 0.0f;
    const int32_t secs = static_cast<int32_t>(std::ceil(lastTime - timer));
    if (secs <= 0) {
        // Stepping past the end stores 0 (not the last multiple of 5) and shows no countdown.
        lastTime = 0;
        engine::Settings().SetInt(kLastTimeKey, 0);
        SetCnybtnText("");
        return;
    }
    SetCnybtnText(CountdownText(secs));
    if (secs % 5 == 0 && secs != lastStored_) {
        lastStored_ = secs;
        engine::Settings().SetInt(kLastTimeKey, secs);
    }
}

void CNYPage::OnDestroy() {
    *alive_ = false;
    UIRoot<CNYPage, CNYPageData>::OnDestroy();
}

void CNYPage::ShowUI(Data data) {
    auto* game = GameMgr::Instance();
    SetSetHidePanelActive(game && game->IsHideMode);
    UpdateUI();
    if (Img_Mask) Img_Mask->SetActive(data.IsFirst);
    UIRoot<CNYPage, CNYPageData>::ShowUI(data);
    GameMgr::HideFeedAd();
}

void CNYPage::Back_Btn_Fun() {
    Disable();
    // The tab bar moves on to the quiz, so that the My tab takes presses again.
    if (auto* bar = BottomCtrl::Inst) bar->SongClick();
}

void CNYPage::UpdateUI() {
    if (Text_ID) Text_ID->SetText(Utils::GetDeviceMD5().substr(0, 8));
    if (CNYNumber) CNYNumber->SetText(Utils::ToCNY(UserInfo::DiamondCnt));
}

void CNYPage::ToCNY_Btn_Fun() {
    if (withdrawing_) return;
    // No amounts configured is the same as not enough coins: nothing to withdraw.
    if (id >= 1 || ConfigInfo::CashConfigs.empty() ||
        UserInfo::DiamondCnt < ConfigInfo::CashConfigs[static_cast<size_t>(id)].CashNeed) {
        TipsPage::ShowTip("金币数量未达到提现要求！");
        return;
    }
    if (Img_Mask) Img_Mask->SetActive(false);
    if (auto* guide = GuidePage::Instance()) guide->AnswerGuide(false);
    if (!UserInfo::WXOpenid || UserInfo::WXOpenid->empty()) {
        if (auto* sdk = SDKMgr::Instance()) sdk->WXLogin();
        else engine::log::Warning("no SDK manager to bind WeChat");
        return;
    }
    withdrawing_ = true;
    const int32_t redId = ConfigInfo::CashConfigs.front().Id;
    HttpHandler::PostRequest(
        "/game/redWithdraw", {{"redId", std::to_string(redId)}},
        [this, alive = alive_](const nlohmann::json& data) {
            if (!*alive) return;
            withdrawing_ = false;
            OnWithdrawn(data);
        },
        HttpHandler::RefusalCallback([this, alive = alive_](const std::string& msg) {
            TipsPage::ShowTip(msg);
            if (*alive) withdrawing_ = false;
        }));
}

void CNYPage::OnWithdrawn(const nlohmann::json& data) {
    TipsPage::ShowTip("提现成功，请在微信查看");
    UserInfo::RedNum = DataUtil::TryGetInt(data, "redNum", UserInfo::RedNum);
    if (data.is_object() && data.contains("diamondTotal")) {
        UserInfo::DiamondCnt = DataUtil::ToInt64(data["diamondTotal"], UserInfo::DiamondCnt);
        engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, UserInfo::DiamondCnt);
    }
    UpdateUI();
}
