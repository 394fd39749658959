/*
 * Asks for consent to the privacy terms and decides when the first song starts. Awake hides the
 * page, wires the buttons and may subscribe to the opening message; OnOpenAgreementPage then
 * either starts the song at once or calls ShowPage with a callback. AgreeOnclick stores the
 * consent under FirstOpen, closes the page and runs that callback, while RefuseOnclick quits the
 * app.
 */
#include "game/rewards/AgreementPage.h"

#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/gui/Selectable.h"
#include "engine/native/Browser.h"
#include "engine/store/SettingsStore.h"
#include "game/audio/AudioMgr.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/Configuration.h"
#include "game/net/SDKMgr.h"
#include "game/net/UMengEvent.h"

const engine::meta::TypeInfo& AgreementPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<AgreementPage, engine::Component>("AgreementPage")
                                 .Field("Mask", &AgreementPage::Mask)
                                 .Field("Bg", &AgreementPage::Bg)
                                 .Field("AgreeBtn", &AgreementPage::AgreeBtn)
                                 .Field("RefuseBtn", &AgreementPage::RefuseBtn)
                                 .Field("PrivacyBtn", &AgreementPage::PrivacyBtn)
                                 .Field("ServiceBtn", &AgreementPage::ServiceBtn);
    return type;
}

void AgreementPage::Awake() {
    if (Bg) Bg->SetActive(false);
    if (Mask) Mask->SetActive(false);
    if (AgreeBtn) AgreeBtn->onClick.AddListener([this] { AgreeOnclick(); });
    if (RefuseBtn) RefuseBtn->onClick.AddListener([this] { RefuseOnclick(); });
    if (PrivacyBtn) PrivacyBtn->onClick.AddListener([this] { PrivacyPolicyOnclick(); });
    if (ServiceBtn) ServiceBtn->onClick.AddListener([this] { UserAgreementOnclick(); });
    auto* game = GameMgr::Instance();
    // The message is ignored only when hide mode is both settled and on; while the mode is still
    // undecided the page subscribes, and OnOpenAgreementPage looks at the mode again.
    if (!(game && game->IsHideModeInit && game->IsHideMode))
        openListener_ = engine::Bus().AddListener(Constant::MSG_OpenAgreementPage, [this] { OnOpenAgreementPage(); });
}

void AgreementPage::OnDestroy() { engine::Bus().RemoveListener(openListener_); }

bool AgreementPage::IsShowing() const { return Bg && Bg->ActiveSelf(); }

void AgreementPage::StartLevelSong() {
    if (auto* game = GameMgr::Instance()) game->PlayMusic();
    if (auto* audio = AudioMgr::Instance()) audio->StopBGM();
}

void AgreementPage::OnOpenAgreementPage() {
    // The chain reaches this page once per run; a second message (a repeated login) must not start
    // the first song again.
    if (chainHandled_) return;
    chainHandled_ = true;
    // A non-zero FirstOpen means consent was given in an earlier run, so the page is not shown.
    if (engine::Settings().GetInt(SettingKeys::FirstOpen, 0) != 0) {
        StartLevelSong();
        return;
    }
    auto* game = GameMgr::Instance();
    // The mode is read once and copied into the callback, so the song starts either now, under the
    // page, or on consent, but not in both places, even if the mode changes meanwhile.
    const bool hideMode = game && game->IsHideMode;
    if (!hideMode) StartLevelSong();
    ShowPage([hideMode] {
        if (hideMode) StartLevelSong();
    });
}

// Only one callback is kept: a second call before the player answers replaces the first one's
// action.
void AgreementPage::ShowPage(Action agreeAction) {
    AgreeAction = std::move(agreeAction);
    engine::log::Info("等待玩家同意隐私协议");
    if (Mask) Mask->SetActive(true);
    if (Bg) Bg->SetActive(true);
    if (element()) element()->SetAsLastSibling();
}

void AgreementPage::AgreeOnclick() {
    if (!IsShowing()) return;  // a second tap on the closing page
    if (auto* sdk = SDKMgr::Instance()) sdk->UpdateUMengEvent(UMengEvent::Privacy_Agree);
    engine::Settings().SetInt(SettingKeys::FirstOpen, 1);
    if (Bg) Bg->SetActive(false);
    if (Mask) Mask->SetActive(false);
    // The action is moved out and the member cleared before the call, so an action that opens the
    // page again can store a new callback without losing it.
    Action action = std::move(AgreeAction);
    AgreeAction = nullptr;
    if (action) action();
}

// FirstOpen stays unwritten here, so the next launch asks again.
void AgreementPage::RefuseOnclick() {
    if (auto* sdk = SDKMgr::Instance()) sdk->UpdateUMengEvent(UMengEvent::Privacy_Exit);
    engine::log::Info("玩家拒绝隐私协议，退出游戏");
    if (auto* app = engine::App::Current()) app->Quit(0);
}

// The parts are joined as they are, so the path must bring its own leading slash, as PolicyPath
// and ServicePath do.
std::string AgreementPage::WebPage(const std::string& path) { return Configuration::Instance().WebSiteAddr + path; }

void AgreementPage::OpenWebPage(const std::string& path) {
    const std::string url = WebPage(path);
    engine::log::Info("打开网页 {}", url);
    if (!engine::native::OpenUrl(url)) engine::log::Warning("the browser did not take {}", url);
}

void AgreementPage::PrivacyPolicyOnclick() { OpenWebPage(PolicyPath); }

void AgreementPage::UserAgreementOnclick() { OpenWebPage(ServicePath); }
