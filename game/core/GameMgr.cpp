/*
 * Drives the game from launch through level play. Construct asks for the advertising switch; its
 * reply leads, at once or after the agreement page, to Init, whose loading routine fetches the
 * tables, logs in and requests the first song. Each stage adds to loadPregress, and the routine
 * ends the loading screen once the sum passes 1.01. Afterwards the same object moves between
 * levels, hands out red packets, switches music and shows the hot-start splash. Network replies
 * may arrive after Release, so callbacks that use the object test a shared alive flag first.
 */
#include "game/core/GameMgr.h"

#include "engine/base/App.h"
#include "engine/base/DateTime.h"
#include "engine/base/Log.h"
#include "engine/base/Services.h"
#include "engine/gfx/Image.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Image.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "engine/native/Bridge.h"
#include "engine/store/SettingsStore.h"
#include "game/audio/AudioMgr.h"
#include "game/audio/RequestMusic.h"
#include "game/core/AppMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/net/UMengEvent.h"
#include "game/rewards/AgreementPage.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/TipsPage.h"

#include "game/ads/AdMgr.h"
#include "game/quiz/DoubleRewardCtrl.h"
#include "game/quiz/LevelRedPackPage.h"
#include "game/quiz/NextLevelPage.h"

#include <charconv>
#include <cmath>
#include <span>

int GameMgr::LogMask = 15;

namespace {

constexpr const char* kLoginRefused = "登录失败，请检查网络后重试";
constexpr const char* kLoginIncomplete = "登录数据不完整，请重试";
constexpr const char* kNoSong = "请求音乐失败，请检查网络";

// "37%": the platform's percent format with no decimals.
std::string Percent(float fill) {
    // Progress can run slightly past 1, so the clamp keeps the text from going above 100%.
    float shown = std::clamp(fill, 0.0f, 1.0f);
    return std::to_string(static_cast<int>(std::lround(shown * 100.0f))) + "%";
}

// The shortest plain decimal that reads back as `v` ("1.23", "100000"; never "1e+05").
std::string ShortestDecimal(double v) {
    // Fixed notation writes out every zero: the largest doubles take over 300 digits and the
    // smallest over 320 places, which 400 characters still hold.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

}  // namespace

const engine::meta::TypeInfo& GameMgr::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<GameMgr, engine::Component>("GameMgr")
                                 .Field("RandomAvatarCount", &GameMgr::RandomAvatarCount)
                                 .Field("LoadPregress", &GameMgr::LoadPregress)
                                 .Field("LoadPage", &GameMgr::LoadPage)
                                 .Field("LoadText", &GameMgr::LoadText);
    return type;
}

// ---------------------------------------------------------------- start-up

void GameMgr::Construct() {
    engine::log::Info("<---  游戏管理器初始化");
    UserInfo::Version = AppVersion;
    HttpHandler::GetAdvertising([this, alive = alive_](int32_t advertising) {
        if (*alive) OnAdvertising(advertising);
    });
}

// The flag falls first, so replies still under way find it false and do nothing. The bus listeners
// capture `this` and must be removed before the object goes away.
void GameMgr::Release() {
    *alive_ = false;
    for (auto& h : listeners_) engine::Bus().RemoveListener(h);
    listeners_.clear();
    engine::StopEverything(this);
    Stimer = {};
    hotTimmer = {};
}

void GameMgr::OnAdvertising(int32_t advertising) {
    if (IsHideModeInit) return;  // the switch is settled once per run
    // A reply of 0 turns hide mode on; every other value leaves advertising on and starts the SDKs
    // below.
    IsHideMode = advertising == 0;
    IsHideModeInit = true;
    engine::log::Info("广告开关 {}", IsHideMode ? "True" : "False");
    if (!IsHideMode) {
        if (auto* sdk = SDKMgr::Instance()) {
            sdk->InitUMeng();
            sdk->UpdateUMengEvent(UMengEvent::Launch);
        }
        if (auto* bridge = engine::native::Bridge::Current()) bridge->CallStatic(SDKMgr::AdApplicationClass, "InitAdSdk");
        Report();
    }
    engine::Bus().Broadcast(Constant::MSG_HideModeInitOver);
    // Loading starts at once when FirstOpen is already set or advertising is on. Hide mode with
    // FirstOpen still 0 goes through the agreement page, and Init then runs from its callback.
    if (engine::Settings().GetInt(SettingKeys::FirstOpen, 0) != 0 || !IsHideMode) {
        Init();
    } else {
        auto* agreement = AgreementPage::Instance();
        if (!agreement) {
            engine::log::Error("no agreement page in the scene; the loading waits for a consent that cannot be given");
            return;
        }
        agreement->ShowPage([this, alive = alive_] {
            if (*alive) Init();
        });
    }
}

void GameMgr::Init() {
    UserInfo::Version = AppVersion;
    engine::Logger::SetEnabled(Configuration::Instance().NeedLog);
    engine::Logger::SetMask(LogMask);
    SetLoadPregress(0.1f);
    if (LoadText) LoadText->SetText("");
    // The listeners go in before the loading routine starts, because that routine may wait for
    // _splashPlayerOver. Their handles are kept so that Release can remove them.
    listeners_.push_back(engine::Bus().AddListener(Constant::MSG_SplashPlayerOver, [this] { _splashPlayerOver = true; }));
    listeners_.push_back(engine::Bus().AddListener(Constant::MSG_RewardLoadOver, [this] { _rewardLoadOver = true; }));
    engine::StartRoutine(LoadingRoutine(), this, "GameMgr");
    Stimer = engine::Every(
        0.5,
        [this] {
            // Once the loading routine shows the progress it overwrites the fill every frame; the
            // timer only animates the bar while the start waits for the splash.
            if (!LoadPregress || routineShowsProgress_) return;
            // Adds 0.05 every half second and wraps before the bar looks full: from 0.37, twelve
            // ticks lead to 0.97 and the thirteenth starts again at 0.
            float fill = LoadPregress->fillAmount() + 0.05f;
            LoadPregress->SetFillAmount(fill >= 0.98f ? 0.0f : fill);
        },
        this);
}

void GameMgr::SetLoadPregress(float progress) {
    float fill = progress * 0.7f + 0.3f;
    if (LoadPregress) LoadPregress->SetFillAmount(fill);
    if (LoadText) LoadText->SetText(Percent(fill));
}

// The loading routine notices the new sum on its next frame, hence the wake-up; once loading is
// over no one waits for it.
void GameMgr::AddLoadPregress(float step) {
    loadPregress += step;
    if (loadOver) return;
    if (auto* app = engine::App::Current()) app->Wake();
}

// Polls loadPregress once a frame until the replies have added enough. With advertising on, not
// even the tables are requested before the splash has ended; hide mode skips that wait.
engine::Routine GameMgr::LoadingRoutine() {
    if (!IsHideMode)
        while (!_splashPlayerOver) co_await engine::NextFrame();
    RequestConfig([this] { Login(); });
    routineShowsProgress_ = true;
    while (true) {
        float p = loadPregress;
        // At 0.6 the first song is requested. loadStep moves to 2 in the same pass, or every later
        // frame above 0.6 would request it again.
        if (p >= 0.6f && loadStep == 1) {
            loadStep = 2;
            LoadMusic();
            loadPregress += 0.25f;
            // Read again so that this frame already draws the added 0.25, for example 0.85 instead
            // of 0.6.
            p = loadPregress;
        } else if (p > 1.01f) {
            // Completion is tested in the other branch, so the pass that requests the song cannot
            // also finish the loading. Setting loadOver is what releases CompletionWatcher.
            SetLoadPregress(1);
            Stimer.Cancel();
            Stimer = {};
            loadOver = true;
            if (LoadPage) LoadPage->SetActive(false);
            co_return;
        }
        SetLoadPregress(p);
        co_await engine::NextFrame();
    }
}

void GameMgr::RequestConfig(std::function<void()> nextAction) {
    // The music table first, then the configuration (each adds its step to the loading bar).
    HttpHandler::GetMusicConfig([alive = alive_, next = std::move(nextAction)] {
        // If the object was released before the music table arrived, the chain stops here and
        // neither the configuration nor `next` is reached.
        if (*alive) HttpHandler::GetStaticConfig(next);
    });
}

void GameMgr::Login() {
    // A refused login must not leave the loading screen waiting behind a toast that goes away:
    // the server's message stays on screen with a retry.
    HttpHandler::Login(
        [this, alive = alive_](const nlohmann::json& data) {
            if (*alive) OnLogin(data);
        },
        [this, alive = alive_](const std::string& msg) {
            if (!*alive) return;
            engine::log::Error("/login refused by the server: {}", msg);
            // An empty server message is replaced, so the retry dialog always has a text.
            const std::string text = msg.empty() ? std::string(kLoginRefused) : msg;
            if (auto* page = FloatPage::SetContent(text, [this, alive] { if (*alive) Login(); }, nullptr)) page->Show();
        });
}

// Takes in a login reply as a whole or not at all: the keys are checked before ApplyLogin changes
// the player state, and an incomplete reply offers another login.
void GameMgr::OnLogin(const nlohmann::json& data) {
    std::string missing = UserInfo::MissingLoginKey(data);
    if (!missing.empty()) {
        engine::log::Error("/login reply lacks \"{}\"; the player state is unchanged", missing);
        if (auto* page = FloatPage::SetContent(kLoginIncomplete, [this, alive = alive_] { if (*alive) Login(); }, nullptr))
            page->Show();
        return;
    }
    // Must be read before ApplyLogin takes over the reply; it records whether a player was already
    // known, with -1 standing for none.
    IsReload = UserInfo::PlayerID != -1;
    std::string headUrl = UserInfo::ApplyLogin(data);
    if (!headUrl.empty() && headUrl != "default") {
        engine::log::Info("玩家头像地址{}", headUrl);
        // This callback captures nothing, so it needs no alive test: it touches only UserInfo and
        // the event bus. On a failed request, a missing renderer or an unreadable image it returns
        // early and the current avatar stays.
        HttpHandler::RequestTexture2D(headUrl, [](const engine::net::Completion& c) {
            if (!c.HasResponse() || c.response->status >= 400) return;
            auto* gui = engine::gui::GuiSystem::Current();
            auto* renderer = gui ? gui->GetRenderer() : nullptr;
            if (!renderer) return;
            const auto& body = c.response->body;
            engine::gfx::TexturePtr texture;
            std::string error;
            if (!engine::gfx::LoadTexture(*renderer, std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()),
                                          texture, &error)) {
                engine::log::Warning("avatar image: {}", error);
                return;
            }
            // Stored before the broadcast, so listeners already find the new picture.
            UserInfo::UserAvatar = texture;
            engine::Bus().Broadcast(Constant::MSG_LoadUserAvatarComplete);
        });
    }
    // On a repeated login the loading routine may have ended or used up its single song step, so
    // the song is requested here. On a first login that is left to the routine.
    if (IsReload) {
        LoadMusic();
        loadPregress += 0.25f;
    }
    AddLoadPregress(0.2f);
    watcher_ = engine::StartRoutine(CompletionWatcher(), this, "GameMgr");
}

// Holds back the message until the loading screen has closed. When loadOver is already set, as on
// a login after the start, it broadcasts without waiting.
engine::Routine GameMgr::CompletionWatcher() {
    while (!loadOver) co_await engine::NextFrame();
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
}

bool GameMgr::WatcherRunning() const { return watcher_.Running(); }

// ---------------------------------------------------------------- songs

const nlohmann::json& GameMgr::GetLevelDic(int32_t level) const {
    // Static, so that the returned reference stays valid after the call.
    static const nlohmann::json empty = nlohmann::json::object();
    const auto& list = ConfigInfo::MusicConfigList;
    if (list.empty() || level < 0) return empty;
    // Levels past the end of the table start over: with 10 records, level 23 uses record 3. The
    // reference points into MusicConfigList, so do not hold it across a reload of the table.
    return list[static_cast<size_t>(level) % list.size()];
}

// Adds the finished song's share of the loading bar; songs that finish after the start change
// nothing.
void GameMgr::OnceLoadMusicCmp() {
    if (!loadOver) AddLoadPregress(0.2f);
}

void GameMgr::LoadMusic() {
    const nlohmann::json& record = GetLevelDic(UserInfo::NowLevel);
    if (!record.contains("id")) {
        // No song to ask for (an empty music table, a negative level or a record without "id"):
        // asking anyway would fetch "/music/.mp3" over and over. One dialog; its button fetches
        // the music table again and tries once more.
        engine::log::Error("level {} has no song record ({} levels in the music table); no song is requested",
                           UserInfo::NowLevel, ConfigInfo::MusicConfigList.size());
        // Further calls end here while the dialog is pending. The retry clears the flag before
        // fetching, so another failure can show the dialog again.
        if (songFaultShown_) return;
        songFaultShown_ = true;
        auto retry = [this, alive = alive_] {
            if (!*alive) return;
            songFaultShown_ = false;
            HttpHandler::GetMusicConfig([this, alive] {
                if (*alive) LoadMusic();
            });
        };
        if (auto* page = FloatPage::SetContent(kNoSong, std::move(retry), nullptr)) page->Show();
        return;
    }
    // The answer is set from the same record and before the song is requested, so both belong to
    // NowLevel; a record without "answer" gives 0.
    UserInfo::NowLevelAnswer = DataUtil::TryGetInt(record, "answer", 0);
    if (auto* music = RequestMusic::Instance()) music->LoadMusic(UserInfo::NowLevel);
    else engine::log::Error("no level-music service in the scene; level {} is not loaded", UserInfo::NowLevel);
}

void GameMgr::LoadLevel() {
    LoadMusic();
    loadPregress += 0.25f;
}

// Moves to the next level and decides what the player sees in between. The level number rises
// first, so the next song already loads while the page is open.
void GameMgr::PassLevel() {
    UserInfo::NowLevel += 1;
    LoadLevel();
    using Data = NextLevelPage::Data;
    // With RedMax 5 and RedProgress 1, four passes raise the bar to 5; the fifth finds it full,
    // resets it to 1 and brings a red packet.
    if (UserInfo::RedProgress < UserInfo::RedMax) {
        NextLevelPage::Active(Data{NextAddDiamond, true, true});
        UserInfo::RedProgress += 1;
        return;
    }
    UserInfo::RedProgress = 1;  // the bar was full: a red packet is due
    if (UserInfo::AdRedCount != 0) {
        // Copied now because the page opens later, when NextAddDiamond may hold another value.
        const int32_t coins = NextAddDiamond;
        OpenLevelRedPack([coins] { NextLevelPage::Active(Data{coins, false, true}); });
    } else {
        NextLevelPage::Active(Data{NextAddDiamond, false, false});
        UpdateAd(true);  // the first red packet is free
    }
    // Raised after the test above, so a count of 0 marks the first packet. It rises whenever a
    // packet is due, even if the player closes the page without the video.
    UserInfo::AdRedCount += 1;
}

// Closing the page just runs closeAction. The page's other callback asks for a video and, from
// RedAD's callback, claims the reward, hides the page and then runs closeAction. Both callbacks
// are set before Active shows the page.
void GameMgr::OpenLevelRedPack(std::function<void()> closeAction) {
    LevelRedPackPage::CloseCallBack = closeAction;
    LevelRedPackPage::CallBack = [this, closeAction, alive = alive_] {
        auto* ads = AdMgr::Instance();
        if (!ads) {
            engine::log::Error("no ad service: the red packet's video cannot be asked for");
            return;
        }
        ads->RedAD([this, closeAction, alive] {
            if (!*alive) return;
            UpdateAd(false);
            LevelRedPackPage::Disable();
            if (closeAction) closeAction();
        });
    };
    LevelRedPackPage::Active();
}

void GameMgr::UpdateAd(bool isFirst) {
    HttpHandler::UpdateRedPacketClaim([this, isFirst, alive = alive_](const nlohmann::json& data) {
        if (!*alive) return;
        const int32_t r = DataUtil::ToInt(data.value("redDiamond", nlohmann::json()), 0);
        engine::log::Info(" RedDiamond {}", r);
        // A total sent as text does not count as present: the known DiamondCnt is then shown and
        // the diamond display gets no message.
        const bool hasTotal = data.contains("diamondTotal") && data["diamondTotal"].is_number();
        if (!hasTotal) {
            engine::log::Warning("red-packet reply without a numeric \"diamondTotal\"; the total stays {}",
                                 UserInfo::DiamondCnt);
        }
        const int64_t t = hasTotal ? DataUtil::ToInt64(data["diamondTotal"], UserInfo::DiamondCnt) : UserInfo::DiamondCnt;
        // The first packet opens the cash page with the reward and the total, both divided by
        // DiamondRatio; later ones show a banner with the raw diamond number. The key used here
        // equals GetShowUIKey("CashRedPage").
        if (isFirst) {
            engine::Bus().Broadcast("CashRedPage_ShowUI",
                                    CashRedPageData{static_cast<float>(r) / DiamondRatio,
                                                    static_cast<float>(t) / DiamondRatio, true});
        } else {
            DoubleRewardCtrl::ShowBanner(2, r, false);
        }
        if (hasTotal) engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, int64_t{t});
    });
}

void GameMgr::PlayMusic() { engine::StartRoutine(PlayMusicRoutine(), this, "GameMgr"); }

// Waits for the level song to load, silences the other audio, then plays. The service is looked up
// again each frame, as it may not exist yet.
engine::Routine GameMgr::PlayMusicRoutine() {
    while (!RequestMusic::Instance() || !RequestMusic::Instance()->IsLoadDone) co_await engine::NextFrame();
    if (auto* audio = AudioMgr::Instance()) audio->Pause();
    // Holds back the first song until 3 seconds have built up in `timer`. The flag then stays
    // false, so later songs start as soon as they are loaded.
    while (isFirstFlag) {
        auto* app = engine::App::Current();
        timer += app ? static_cast<float>(app->GetTime().deltaTime) : 0.0f;
        if (timer >= 3.0f) {
            isFirstFlag = false;
            break;
        }
        co_await engine::NextFrame();
    }
    if (auto* music = RequestMusic::Instance()) music->PlayMusic();
}

// Counterpart of PlayMusic: the level song stops and the background music that gave way to it
// returns.
void GameMgr::PauseMusic() {
    if (auto* music = RequestMusic::Instance()) music->PauseMusic();
    if (auto* audio = AudioMgr::Instance()) audio->PlayBGM();
}

bool GameMgr::IsLevelSongPlaying() {
    auto* music = RequestMusic::Instance();
    return music && music->IsMusicPlaying();
}

void GameMgr::HideFeedAd() {
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
}

void GameMgr::ShowHotSplashAd(std::function<void()> closeAction) {
    if (auto* ads = AdMgr::Instance()) {
        ads->ShowHotSplash(std::move(closeAction));
        return;
    }
    engine::log::Warning("no ad service for the hot-start splash");
    // Without an ad service the action runs at once, so a caller waiting for the splash to close
    // is not left hanging.
    if (closeAction) closeAction();
}

// ---------------------------------------------------------------- money

std::pair<std::string, std::string> GameMgr::CalcMoney(int64_t diamondCnt, float diamondRatio) {
    std::string coins;
    // The ratio decides when to shorten, but the division is by 1000: at a ratio of 10000, 9999
    // stays "9999" and 12345 becomes "12K".
    if (static_cast<float>(diamondCnt) < diamondRatio) coins = std::to_string(diamondCnt);
    else coins = std::to_string(static_cast<int64_t>(std::floor(static_cast<double>(diamondCnt) / 1000.0))) + "K";
    // Cuts to whole hundredths instead of rounding: 12345 at a ratio of 10000 gives 123.45, then
    // 123, then "1.23元". The ratio must not be zero.
    float hundredths = static_cast<float>(diamondCnt) / diamondRatio * 100.0f;
    auto truncated = static_cast<int64_t>(std::trunc(hundredths));
    std::string cash = ShortestDecimal(static_cast<double>(truncated) / 100.0) + "元";
    return {coins, cash};
}

std::pair<std::string, std::string> GameMgr::CalcMoney() const { return CalcMoney(UserInfo::DiamondCnt, DiamondRatio); }

// ---------------------------------------------------------------- hot-start splash

void GameMgr::ShowHotSplash() {
    if (LoadPage) LoadPage->SetActive(true);
    if (LoadPregress) LoadPregress->SetFillAmount(0);
    // Stops a timer left from an earlier call; otherwise two timers would push the bar at once.
    hotTimmer.Cancel();
    hotTimmer = engine::Every(
        2.0,
        [this] {
            // The bar is for show and tracks no real work: at 0.05 every two seconds it takes
            // about 40 seconds to fill. HotSplashOver is what ends it.
            if (LoadPregress) LoadPregress->SetFillAmount(LoadPregress->fillAmount() + 0.05f);
            if (LoadText) LoadText->SetText("");
        },
        this);
}

void GameMgr::HotSplashOver() {
    if (LoadPage) LoadPage->SetActive(false);
    hotTimmer.Cancel();
    hotTimmer = {};
}

// Kept in the settings as 0 or 1; a missing entry reads as 0, so the answer is no until
// SetCanShowSplashAd(true) has run.
bool GameMgr::CanShowSplashAd() const { return engine::Settings().GetInt(SettingKeys::CanShowSplashAd, 0) == 1; }

void GameMgr::SetCanShowSplashAd(bool value) { engine::Settings().SetInt(SettingKeys::CanShowSplashAd, value ? 1 : 0); }

// ---------------------------------------------------------------- install report

void GameMgr::Report() {
    if (Channel::ChannelID != "001") return;
    auto& settings = engine::Settings();
    if (settings.GetInt(SettingKeys::FirstOppo, 0) == 0) {
        settings.SetInt(SettingKeys::FirstOppo, 1);
        // The start time is stored with its UTC offset; later runs read back the local part to
        // find the next day.
        settings.SetString(SettingKeys::OppoTime, engine::DateTime::Now().ToIsoString(engine::DateTime::NowOffsetMinutes()));
        HttpHandler::ReportOppo(0);
        return;
    }
    if (settings.GetInt(SettingKeys::TomorrowOppo, 0) != 0) return;
    auto parsed = engine::DateTime::ParseIso(settings.GetString(SettingKeys::OppoTime, ""));
    if (!parsed) {
        engine::log::Warning("OppoTime is not a date; the next-day report is skipped");
        return;
    }
    engine::DateTime next = parsed->local.AddDays(1);
    engine::DateTime today = engine::DateTime::Now();
    // Compares calendar days, not 24 hours: after a first run on Monday at 23:50, a start on
    // Tuesday at 00:10 reports, while one on Wednesday does not. A second start on Monday sends
    // nothing and leaves Tuesday open.
    if (next.Date() == today.Date()) {
        HttpHandler::ReportOppo(6);
        settings.SetInt(SettingKeys::TomorrowOppo, 1);
    }
}
