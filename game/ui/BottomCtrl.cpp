/*
 * Switches the tabs of the main screen and keeps the badge count up to date. Each click handler
 * asks Ignored first, then records the new tab in the static NowPage, hides the other tabs' pages,
 * shows its own if it has one, and swaps the level song with the background music. It also sets a
 * button index one above the PageEnum value, so Task (2) sets 3, and the bindings take the look
 * from there. The badge and the hide-mode tabs are refreshed by MSG_DataInitOver, through
 * listeners held from Awake to OnDestroy.
 */
#include "game/ui/BottomCtrl.h"

#include "engine/base/Log.h"
#include "game/audio/AudioMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/games/GambingPage.h"
#include "game/quiz/GuidePage.h"
#include "game/quiz/NextLevelPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/SignPage.h"
#include "game/rewards/UI_Mession.h"

#include <algorithm>

PageEnum BottomCtrl::NowPage = PageEnum::Song;
BottomCtrl* BottomCtrl::Inst = nullptr;

// Fills a local pair and copies it to out only after both keys have been read, so a failed read
// leaves out as it was. A missing key is no error: its sprite stays null.
bool engine::meta::JsonValue<ButtonSprite>::Read(const nlohmann::json& j, ButtonSprite& out, std::string& err) {
    if (!j.is_object()) {
        err = "expected {\"onClick\", \"notClick\"}, got " + std::string(j.type_name());
        return false;
    }
    ButtonSprite pair;
    for (auto [key, slot] : {std::pair{"onClick", &pair.onClick}, std::pair{"notClick", &pair.notClick}}) {
        if (!j.contains(key)) continue;
        if (!JsonValue<const engine::gfx::Sprite*>::Read(j.at(key), *slot, err)) {
            // Puts the key in front of the inner message, so the error tells which of the two
            // sprites failed.
            err = std::string(key) + ": " + err;
            return false;
        }
    }
    out = pair;
    return true;
}

// Built once, on the first call. The "_private...Property" strings must keep this form, because
// ComponentContext::FindProperty builds the same name from a binding's path: "RedPointText" is
// looked up as "_privateRedPointTextProperty".
const engine::meta::TypeInfo& BottomCtrl::StaticType() {
    using engine::meta::Access;
    static const auto type =
        engine::meta::TypeInfo::Make<BottomCtrl, UIBinding::ComponentContext>("BottomCtrl")
            .Field("ButtonImages", &BottomCtrl::ButtonImages)
            .Field("AllSprites", &BottomCtrl::AllSprites)
            .Field("_privateClickBtnIndexProperty", &BottomCtrl::_privateClickBtnIndexProperty, Access::NonPublic)
            .Field("_privateRedPointTextProperty", &BottomCtrl::_privateRedPointTextProperty, Access::NonPublic)
            .Field("_privateRedPointActiveProperty", &BottomCtrl::_privateRedPointActiveProperty, Access::NonPublic)
            .Field("_privateTainmentActiveProperty", &BottomCtrl::_privateTainmentActiveProperty, Access::NonPublic)
            .Field("_privateTaskBtnActiveProperty", &BottomCtrl::_privateTaskBtnActiveProperty, Access::NonPublic)
            .Method("SongClick", &BottomCtrl::SongClick)
            .Method("EntertainmentClick", &BottomCtrl::EntertainmentClick)
            .Method("TaskClick", &BottomCtrl::TaskClick)
            .Method("MyClick", &BottomCtrl::MyClick);
    return type;
}

void BottomCtrl::Awake() {
    Inst = this;
    // NowPage is static and outlives the instance. Without the reset, a new tab bar could start
    // with the old tab recorded and ignore the first press on it.
    NowPage = PageEnum::Song;
    // Order matters: the badge first, then the tabs of hide mode.
    listeners_.push_back(engine::Bus().AddListener(Constant::MSG_DataInitOver, [this] { UpdateRedPoint(); }));
    listeners_.push_back(engine::Bus().AddListener(Constant::MSG_DataInitOver, [this] { ShowHideModeTabs(); }));
}

void BottomCtrl::OnDestroy() {
    // The handlers capture this, so they have to leave the bus before the object is gone.
    for (auto& l : listeners_) engine::Bus().RemoveListener(l);
    listeners_.clear();
    // A newer tab bar may already have put itself into Inst in its Awake; its pointer must not be
    // wiped here.
    if (Inst == this) Inst = nullptr;
}

void BottomCtrl::ShowHideModeTabs() {
    auto* game = GameMgr::Instance();
    // With no GameMgr the mode counts as not hidden, and both tabs show.
    const bool hide = game && game->IsHideMode;
    SetTainmentActive(!hide);
    SetTaskBtnActive(!hide);
}

namespace {
bool Received(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void StopGuideFinger() {
    if (auto* guide = GuidePage::Instance()) guide->AnswerGuide(false);
}

void HideGambing() {
    if (auto* gambing = GambingPage::Instance()) gambing->Hide();
}

void PauseLevelSong() {
    if (auto* game = GameMgr::Instance()) game->PauseMusic();
}

void StartBackgroundMusic() {
    if (auto* audio = AudioMgr::Instance()) audio->PlayBGM();
}
}  // namespace

// Counts rows that are not yet received and whose goal lies below the current level: at NowLevel 6
// a goal of 5 counts and a goal of 6 does not. Starts from zero, so it can be called at any time.
void BottomCtrl::CaculationDayMessionCount() {
    DayMessionCount = 0;
    for (const auto& row : ConfigInfo::TaskConfigs)
        if (!Received(UserInfo::ReceivedTaskIds, row.Id) && row.Goal <= UserInfo::NowLevel - 1) ++DayMessionCount;
}

// Unlike the day missions, the goal is compared with PlayerLevel itself, so at PlayerLevel 5 a
// goal of 5 already counts.
void BottomCtrl::CaculationCashMessionCount() {
    CashMessionCount = 0;
    for (const auto& row : ConfigInfo::CashTasks)
        if (!Received(UserInfo::ReceivedCashIds, row.Id) && row.Goal <= UserInfo::PlayerLevel) ++CashMessionCount;
}

void BottomCtrl::UpdateRedPoint() {
    CaculationDayMessionCount();
    CaculationCashMessionCount();
    // Added in 64 bits, so the sum of two 32-bit counts cannot overflow.
    const int64_t total = int64_t{DayMessionCount} + CashMessionCount;
    const std::string text = std::to_string(total);
    SetRedPointText(Utils::StrLengthSingle(text, 2) ? "99" : text);
    // A total of 0 switches the badge off, whatever its text says.
    SetRedPointActive(total != 0);
}

bool BottomCtrl::Ignored(PageEnum tab) {
    return NowPage == tab || SignPage::isSignPageOpen;
}

void BottomCtrl::SongClick() {
    if (Ignored(PageEnum::Song)) return;
    NowPage = PageEnum::Song;
    StopGuideFinger();
    HideGambing();
    UIRoot<UI_Mession>::Disable();
    UIRoot<CNYPage, CNYPageData>::Disable();
    SetClickBtnIndex(1);
    // Under the level result the song stays paused and the music plays on.
    if (UIRoot<NextLevelPage, NextLevelPageData>::ActiveIs()) return;
    if (auto* game = GameMgr::Instance()) game->PlayMusic();
    if (auto* audio = AudioMgr::Instance()) audio->StopBGM();
    GameMgr::HideFeedAd();
}

void BottomCtrl::EntertainmentClick() {
    if (Ignored(PageEnum::Entertainment)) return;
    GameMgr::HideFeedAd();
    NowPage = PageEnum::Entertainment;
    if (auto* gambing = GambingPage::Instance()) gambing->Show();
    UIRoot<UI_Mession>::Disable();
    UIRoot<CNYPage, CNYPageData>::Disable();
    SetClickBtnIndex(2);
    PauseLevelSong();
    StartBackgroundMusic();
    StopGuideFinger();
    // Repeated after the switch, so the handler ends with the feed ad hidden even if a step above
    // brought it up.
    GameMgr::HideFeedAd();
}

void BottomCtrl::TaskClick() {
    if (Ignored(PageEnum::Task)) return;
    GameMgr::HideFeedAd();
    NowPage = PageEnum::Task;
    HideGambing();
    UIRoot<CNYPage, CNYPageData>::Disable();
    UIRoot<UI_Mession>::Active();
    SetClickBtnIndex(3);
    PauseLevelSong();
    StartBackgroundMusic();
    StopGuideFinger();
    GameMgr::HideFeedAd();
}

void BottomCtrl::MyClick() {
    if (Ignored(PageEnum::My)) return;
    GameMgr::HideFeedAd();
    StopGuideFinger();
    // MyOpen records the tab and does the whole switch, so NowPage must not be set before the
    // Ignored check above.
    MyOpen(CNYPageData{.IsFirst = false});
    GameMgr::HideFeedAd();
}

// Has no Ignored check of its own: a direct call opens the page with the given data even when a
// tab press would be refused, and runs the full switch again if the page is already showing.
void BottomCtrl::MyOpen(const CNYPageData& data) {
    NowPage = PageEnum::My;
    HideGambing();
    UIRoot<UI_Mession>::Disable();
    UIRoot<CNYPage, CNYPageData>::Active(data);
    SetClickBtnIndex(4);
    PauseLevelSong();
    StartBackgroundMusic();
}
