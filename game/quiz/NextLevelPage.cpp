/*
 * Runs the result page from the end of one level to the start of the next. ShowUI either skips
 * straight to the next level, opens the page, or puts the level-up reward in front of it; OnUIShow
 * then fills the texts, starts the delay of the next-level button and launches the coins. Both
 * buttons end in HidenUI followed by StartLevel, with a video in between when one is due.
 * Callbacks that can outlast the page hold a copy of alive_ and test it first, while the timer,
 * the coin flight and the picture listener are ended on hiding and again on destruction.
 */
#include "game/quiz/NextLevelPage.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/gui/Image.h"
#include "game/ads/AdMgr.h"
#include "game/audio/AudioMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/net/UMengEvent.h"
#include "game/quiz/DoubleRewardCtrl.h"
#include "game/rewards/NewManPage.h"
#include "game/rewards/UI_GoldRun.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/RenderTex.h"

#include <algorithm>

int32_t NextLevelPage::AdNumber = 0;

namespace {

// Does nothing without an SDK manager, so callers need no check of their own.
void Event(const char* id) {
    if (auto* sdk = SDKMgr::Instance()) sdk->UpdateUMengEvent(id);
}

void HideFeed() {
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
}

bool HideMode() {
    GameMgr* game = GameMgr::Instance();
    return game && game->IsHideMode;
}

}  // namespace

// The table is built once, on the first call. The strings are the names scene data uses for these
// members, so renaming a C++ member must leave its string as it is.
const engine::meta::TypeInfo& NextLevelPage::StaticType() {
    static const auto type =
        engine::meta::TypeInfo::Make<NextLevelPage, UIRoot<NextLevelPage, NextLevelPageData>>("NextLevelPage")
            .Field("Duration", &NextLevelPage::Duration)
            .Field("RawImage", &NextLevelPage::RawImage)
            .Field("Normal", &NextLevelPage::Normal)
            .Field("IOSObj", &NextLevelPage::IOSObj)
            .Field("Fill", &NextLevelPage::Fill)
            .Field("GoldPosStart", &NextLevelPage::GoldPosStart)
            .Field("GoldPosEnd", &NextLevelPage::GoldPosEnd)
            .Field("CoinCount", &NextLevelPage::CoinCount)
            .Field("isChangeRole", &NextLevelPage::isChangeRole)
                QUIZ_PROPERTY_FIELD(NextLevelPage, CashTaskActive)
                QUIZ_PROPERTY_FIELD(NextLevelPage, JewelActive)
                QUIZ_PROPERTY_FIELD(NextLevelPage, NextLevelActive)
                QUIZ_PROPERTY_FIELD(NextLevelPage, DoubleActive)
                QUIZ_PROPERTY_FIELD(NextLevelPage, CountDown)
                QUIZ_PROPERTY_FIELD(NextLevelPage, GoldText)
                QUIZ_PROPERTY_FIELD(NextLevelPage, ManUp)
                QUIZ_PROPERTY_FIELD(NextLevelPage, PlayerLevel)
            .Method("NextLevel_Btn_Fun", &NextLevelPage::NextLevel_Btn_Fun)
            .Method("DoubleRecive_Btn_Fun", &NextLevelPage::DoubleRecive_Btn_Fun)
            .Method("CalculationPlayerLevel", &NextLevelPage::CalculationPlayerLevel);
    return type;
}

void NextLevelPage::Awake() { UIRoot<NextLevelPage, NextLevelPageData>::Awake(); }

// The flag is cleared before anything else, so a video or reward callback that arrives from here
// on returns without touching the page.
void NextLevelPage::OnDestroy() {
    *alive_ = false;
    timer.Cancel();
    StopCoinRun();
    RenderTex::RemoveListener(this);
    UIRoot<NextLevelPage, NextLevelPageData>::OnDestroy();
}

// ---------------------------------------------------------------- opening

void NextLevelPage::ShowUI(Data d) {
    // Tested before the listener is added and the renderer switched on, so hide mode leaves
    // nothing to undo.
    if (HideMode()) {
        StartLevel();
        return;
    }
    if (!CanShow()) return;
    // Registered before rendering is switched on, so the page is already listening when a picture
    // is handed over.
    RenderTex::AddListener(this, [this](const engine::gfx::TexturePtr& texture) { ShowMan(texture); });
    RenderTex::SetRender(true);
    // The parameter d is captured by value because the reward page closes long after this call has
    // returned. The close callback calls the base ShowUI, not this one, which would ask for the
    // role change a second time.
    isChangeRole = RenderTex::ChangeRole(UserInfo::NowLevel, [this, d, alive = alive_](int32_t rewardNum) {
        if (!*alive) return;
        ShowNewManPage(rewardNum, [this, d, alive] {
            if (*alive) UIRoot<NextLevelPage, NextLevelPageData>::ShowUI(d);
        });
    });
    if (!isChangeRole) {
        UIRoot<NextLevelPage, NextLevelPageData>::ShowUI(d);
        return;
    }
    RenderTex::ShowNewRole();
    // OnUIShow, which normally fills the progress, has to wait for the reward page to close, so it
    // is filled here as well.
    UpdateFigureProgress();
}

void NextLevelPage::ShowNewManPage(int32_t number, std::function<void()> closeCallback) {
    engine::log::Info("打开升级奖励");
    SetJewelActive(true);
    if (!NewManPage::Instance()) {
        // No level-up page in this scene: the reward cannot be offered, the result goes on.
        engine::log::Warning("no level-up reward page in the scene; the reward of {} is not offered", number);
        // Run at once in place of the closing, since otherwise the result page would never open
        // and the player would be stuck.
        if (closeCallback) closeCallback();
        return;
    }
    // Set before the page is activated, so that the callback is in place whenever the page closes.
    NewManPage::CloseCallBack = std::move(closeCallback);
    NewManPage::Active(number);
}

void NextLevelPage::ShowMan(const engine::gfx::TexturePtr& texture) {
    if (!RawImage) return;
    RawImage->element()->SetActive(true);
    RawImage->SetTexture(texture);
}

// ---------------------------------------------------------------- shown and hidden

void NextLevelPage::OnUIShow(Data d) {
    SetDoubleActive(true);
    if (Normal) Normal->SetActive(true);
    if (IOSObj) IOSObj->SetActive(false);
    // Has to come before SetPlayerLevel below, which shows the rank computed here.
    CalculationPlayerLevel();
    SetNextLevelActive(false);
    SetCountDown("");
    // A delay left from an earlier showing would reveal the next-level button too soon.
    timer.Cancel();
    timer = engine::After(Duration, [this] { SetNextLevelActive(true); }, this);
    SetGoldText("+" + Utils::ToCNY(d.Number) + "元");
    SetCashTaskActive(UserInfo::WXOpenid.has_value() && !UserInfo::WXOpenid->empty());
    SetPlayerLevel(std::to_string(UserInfo::PlayerLevel));
    UpdateFigureProgress();
    if (d.NeedRoldRun) PlayCoinRun();
    if (d.NeedFeed && QuizTabIsCurrent()) {
        if (auto* ads = AdMgr::Instance()) ads->ShowExpressFeedAd(0.55f);
    }
}

void NextLevelPage::OnUIHiden() {
    HideFeed();
    // Pairs with AddListener in ShowUI; a late picture would otherwise switch the hidden figure on
    // again through ShowMan.
    RenderTex::RemoveListener(this);
    if (RawImage) RawImage->element()->SetActive(false);
    timer.Cancel();
    StopCoinRun();
}

// The next figure comes one level after nextLevel, hence the + 1: with nextLevel 10, level 5 has 6
// to go, level 10 has 1 and level 11 has none.
int32_t NextLevelPage::ManUpOf(int32_t nowLevel, int32_t, int32_t nextLevel) {
    // On the last figure there is no next one: nothing left to go rather than a negative count.
    return std::max(0, nextLevel - nowLevel + 1);
}

// Uses the same + 1 as ManUpOf, so the bar is full exactly when the count reaches 0. From 5 to 10
// the span is 6: level 8 gives 3 / 6 = 0.5 and level 11 gives 1.
float NextLevelPage::FillOf(int32_t nowLevel, int32_t currLevel, int32_t nextLevel) {
    const int32_t span = nextLevel - currLevel + 1;
    // With no next figure the span can be zero or negative; the bar is then full and nothing is
    // divided by zero.
    if (span <= 0) return 1.0f;
    return std::clamp(static_cast<float>(nowLevel - currLevel) / static_cast<float>(span), 0.0f, 1.0f);
}

void NextLevelPage::UpdateFigureProgress() {
    const int32_t now = UserInfo::NowLevel;
    SetManUp(std::to_string(ManUpOf(now, RenderTex::CurrLevel, RenderTex::NewRoleNextLevel)));
    if (Fill) Fill->SetValue(FillOf(now, RenderTex::CurrLevel, RenderTex::NewRoleNextLevel));
}

// Picks the last figure whose Level is strictly below the current one, which needs the rows in
// ascending order. With rows at 1, 5 and 10, level 7 gives the second row, and level 5 still gives
// the first.
void NextLevelPage::CalculationPlayerLevel() {
    const std::vector<FigureConfig>& rows = ConfigInfo::FigureConfigs;
    const FigureConfig* found = nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Level >= UserInfo::NowLevel) continue;
        if (i + 1 == rows.size() || rows[i + 1].Level >= UserInfo::NowLevel) found = &rows[i];
    }
    // No figure below this level: the player keeps the rank they have.
    if (found) UserInfo::PlayerLevel = found->Id;
    engine::Bus().Broadcast(Constant::MSG_UpdatePlayerLevel);
}

// ---------------------------------------------------------------- buttons

void NextLevelPage::StartLevel() { engine::Bus().Broadcast(Constant::MSG_StartLevel, true); }

void NextLevelPage::NextLevel_Btn_Fun() {
    HideFeed();
    // Presses one and two go straight on; the third resets the count and asks for the video. The
    // count is static, so it carries over from one page instance to the next.
    AdNumber += 1;
    if (AdNumber < 3) {
        HidenUI();
        StartLevel();
        return;
    }
    AdNumber = 0;
    auto* ads = AdMgr::Instance();
    auto close = [this, alive = alive_] {
        if (!*alive) return;
        const nlohmann::json& weights = ConfigInfo::AdWeights;
        if (weights.is_object() && weights.contains("quanpingshiping")) {
            engine::log::Info("quanpingshiping {}", weights["quanpingshiping"].dump());
        } else {
            engine::log::Info("quanpingshiping: no weights in the configuration");
        }
        Event(UMengEvent::Answer_PassLevelFullAd);
        HidenUI();
        StartLevel();
    };
    // Without an ad manager the same steps run directly, so the player still reaches the next
    // level.
    if (ads) ads->ShowFullAd(std::move(close));
    else close();
}

void NextLevelPage::DoubleRecive_Btn_Fun() {
    HideFeed();
    // Reset by the press itself, even if no video can be shown afterwards.
    AdNumber = 0;
    Event(UMengEvent::Answer_DoubleClick);
    auto* ads = AdMgr::Instance();
    if (!ads) {
        engine::log::Error("no ad service: the level's double cannot be asked for");
        return;
    }
    ads->DoubleReward([this, alive = alive_] {
        if (!*alive) return;
        Event(UMengEvent::Answer_DoubleReceive);
        DoubleRecive(true);
    });
}

void NextLevelPage::DoubleRecive(bool isAd) {
    HideFeed();
    // NowLevel - 1 is worked out before StartLevel runs below. The reply handler captures isAd and
    // not the page, so it may arrive after the page has been hidden or destroyed.
    HttpHandler::LevelSync(true, UserInfo::NowLevel - 1, true, [isAd](const nlohmann::json& data) {
        if (data.contains("diamondTotal") && data["diamondTotal"].is_number()) {
            UserInfo::DiamondCnt = DataUtil::ToInt64(data["diamondTotal"], UserInfo::DiamondCnt);
            engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, int64_t{UserInfo::DiamondCnt});
        } else {
            engine::log::Warning("doubled level reply without a numeric \"diamondTotal\"; the total stays {}",
                                 UserInfo::DiamondCnt);
        }
        if (isAd) DoubleRewardCtrl::ShowBanner(2, DataUtil::ToInt64(data.value("diamond", nlohmann::json()), 0), true);
    });
    // Does not wait for the reply: the next level starts while the new total is still on its way.
    HidenUI();
    StartLevel();
}

// ---------------------------------------------------------------- flying coins

void NextLevelPage::PlayCoinRun() {
    StopCoinRun();
    // Reset before the scene check, so a level without a flight reports no landed coins instead of
    // the previous level's.
    coinsLanded_ = 0;
    UI_GoldRun* effect = UI_GoldRun::instance;
    if (!effect || !GoldPosStart || !GoldPosEnd) {
        engine::log::Warning("no coin flight in the scene; the level's coins do not fly");
        return;
    }
    UI_GoldRun::RunBuilder& run = effect->Register()
                                      .SetPos(GoldPosStart->WorldPosition(), GoldPosEnd->WorldPosition())
                                      .SetCount(CoinCount)
                                      .SetItemOnCompoleted([this, alive = alive_](int) {
                                          if (!*alive) return;
                                          coinsLanded_ += 1;
                                          if (auto* audio = AudioMgr::Instance()) audio->PlayCoinSound();
                                      });
    // Kept as a weak pointer: the page can stop or query the flight without keeping it alive.
    // Stored before Play, so CoinsFlying can already see it.
    coinRun_ = run.shared_from_this();
    run.Play(nullptr);
}

void NextLevelPage::StopCoinRun() {
    // The lock fails once the flight has been freed, and a finished one is not stopped again, so
    // this can be called at any time.
    if (auto run = coinRun_.lock(); run && !run->Finished()) run->Stop();
    coinRun_.reset();
}

int32_t NextLevelPage::CoinsFlying() const {
    auto run = coinRun_.lock();
    return run ? run->InFlight() : 0;
}
