/*
 * Runs the red-packet page through two static callbacks, which must be set before the page is
 * shown because the buttons and the hide-mode shortcut call them. Closing and going on to the next
 * level both post the red-packet bar, while opening leaves everything further to CallBack.
 */
#include "game/quiz/LevelRedPackPage.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "game/ads/AdMgr.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/quiz/NextLevelPage.h"

std::function<void()> LevelRedPackPage::CallBack;
std::function<void()> LevelRedPackPage::CloseCallBack;

const engine::meta::TypeInfo& LevelRedPackPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<LevelRedPackPage, UIRoot<LevelRedPackPage>>("LevelRedPackPage")
                                 .Field("CloseBtn", &LevelRedPackPage::CloseBtn)
                                 .Method("Open_Btn_Fun", &LevelRedPackPage::Open_Btn_Fun)
                                 .Method("CloseOnclick", &LevelRedPackPage::CloseOnclick)
                                 .Method("NextLevel_Btn_Fun", &LevelRedPackPage::NextLevel_Btn_Fun);
    return type;
}

void LevelRedPackPage::Awake() { UIRoot<LevelRedPackPage>::Awake(); }

void LevelRedPackPage::OnDestroy() {
    closeShow_.Cancel();
    UIRoot<LevelRedPackPage>::OnDestroy();
}

void LevelRedPackPage::ShowUI() {
    GameMgr* game = GameMgr::Instance();
    // The base ShowUI is not reached in hide mode, so the caller's flow goes on through
    // CloseCallBack alone.
    if (game && game->IsHideMode) {
        if (CloseCallBack) CloseCallBack();
        return;
    }
    UIRoot<LevelRedPackPage>::ShowUI();
}

void LevelRedPackPage::OnUIShowBefor() {
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
    if (CloseBtn) CloseBtn->SetActive(false);
    // Cancels the delay of an earlier opening, which could otherwise bring the close button in
    // before this opening's 2 s are over.
    closeShow_.Cancel();
    closeShow_ = engine::After(kCloseDelay, [this] {
        if (CloseBtn) CloseBtn->SetActive(true);
    }, this);
}

void LevelRedPackPage::Open_Btn_Fun() {
    NextLevelPage::AdNumber = 0;
    if (CallBack) CallBack();
}

void LevelRedPackPage::CloseOnclick() {
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
    HidenUI();
    HttpHandler::UpdateRedEnergy();
    if (CloseCallBack) CloseCallBack();
}

// Skips CloseCallBack, so no result page comes up in between. The message's true reaches
// MainPage::StartLevel as its request to play the song.
void LevelRedPackPage::NextLevel_Btn_Fun() {
    UIBase::HidenAll();
    engine::log::Info("RedProgress {}", UserInfo::RedProgress);
    HttpHandler::UpdateRedEnergy();
    engine::Bus().Broadcast(Constant::MSG_StartLevel, true);
}
