// The quiz page: creation, data initialisation, the level start, the pick, the countdown, the
// judgement with its reveal and the level report. Lives, coins, the aid, the red-packet bar and
// the button actions are in MainPageStatus.cpp.
#include "game/quiz/MainPage.h"

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/base/Services.h"
#include "engine/gui/Image.h"
#include "engine/store/SettingsStore.h"
#include "game/audio/AudioMgr.h"
#include "game/audio/RequestMusic.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/net/UMengEvent.h"
#include "game/quiz/GuidePage.h"
#include "game/quiz/PlayerFigure.h"
#include "game/quiz/RandomAvatarMgr.h"
#include "game/quiz/RunTipPage.h"
#include "game/rewards/TipsPage.h"
#include "game/ui/BottomCtrl.h"
#include "game/widgets/RenderTex.h"
#include "game/widgets/VesselRefresh.h"

#include <cmath>

// Each string is the name under which a member or button method is found from outside the code, so
// the odd spellings are part of the contract with the scene. The table is built on the first call
// and kept.
const engine::meta::TypeInfo& MainPage::StaticType() {
    static const auto type =
        engine::meta::TypeInfo::Make<MainPage, UIRoot<MainPage>>("MainPage")
            .Field("PlayerAvatar", &MainPage::PlayerAvatar)
            .Field("PlayerFigure", &MainPage::PlayerFigure)
            .Field("AddHpBg", &MainPage::AddHpBg)
            .Field("isAllowEnterUerInfo", &MainPage::isAllowEnterUerInfo)
            .Field("isRemovedWrong", &MainPage::isRemovedWrong)
            .Field("Opportunity", &MainPage::Opportunity)
            .Accessor<MainPage>("AnswerBtnCollection", &MainPage::AnswerBtnCollection)
            QUIZ_PROPERTY_FIELD(MainPage, AnswerBtnActive)
            QUIZ_PROPERTY_FIELD(MainPage, LevelCountDownAcitve)
            QUIZ_PROPERTY_FIELD(MainPage, LevelText)
            QUIZ_PROPERTY_FIELD(MainPage, CountNum)
            QUIZ_PROPERTY_FIELD(MainPage, QuickMode)
            QUIZ_PROPERTY_FIELD(MainPage, BloodNum)
            QUIZ_PROPERTY_FIELD(MainPage, AddBloodTime)
            QUIZ_PROPERTY_FIELD(MainPage, AddHpTipActive)
            QUIZ_PROPERTY_FIELD(MainPage, DiamondCount)
            QUIZ_PROPERTY_FIELD(MainPage, MoneyCount)
            QUIZ_PROPERTY_FIELD(MainPage, RedEnvelopesSliderMax)
            QUIZ_PROPERTY_FIELD(MainPage, RedEnvelopesSlider)
            QUIZ_PROPERTY_FIELD(MainPage, RedEvelopesText)
            QUIZ_PROPERTY_FIELD(MainPage, OpportCnt)
            QUIZ_PROPERTY_FIELD(MainPage, RightBottomActive)
            QUIZ_PROPERTY_FIELD(MainPage, LevelHeadText)
            QUIZ_PROPERTY_FIELD(MainPage, LevelContentText)
            QUIZ_PROPERTY_FIELD(MainPage, PhoneRedActive)
            QUIZ_PROPERTY_FIELD(MainPage, UersInfoInteractable)
            QUIZ_PROPERTY_FIELD(MainPage, RedEnvelopesActive)
            QUIZ_PROPERTY_FIELD(MainPage, TodayMessionActive)
            QUIZ_PROPERTY_FIELD(MainPage, CashActive)
            QUIZ_PROPERTY_FIELD(MainPage, ContioneActive)
            QUIZ_PROPERTY_FIELD(MainPage, WithdrawalBtnActive)
            QUIZ_PROPERTY_FIELD(MainPage, FreePhoneActive)
            QUIZ_PROPERTY_FIELD(MainPage, TimeExchangeActive)
            QUIZ_PROPERTY_FIELD(MainPage, WrongAskAcitve)
            QUIZ_PROPERTY_FIELD(MainPage, SignBtnActive)
            QUIZ_PROPERTY_FIELD(MainPage, BtnSignRedPointActive)
            .Method("UserInfoOnclick", &MainPage::UserInfoOnclick)
            .Method("RemoveWrongOnclick", &MainPage::RemoveWrongOnclick)
            .Method("AddHpTipSeeAdOnclick", &MainPage::AddHpTipSeeAdOnclick)
            .Method("CloseAddHpTip", &MainPage::CloseAddHpTip)
            .Method("CNYMession_Fun", &MainPage::CNYMession_Fun)
            .Method("TimeExchange_Fun", &MainPage::TimeExchange_Fun)
            .Method("OpenFreePhone", &MainPage::OpenFreePhone)
            .Method("ShowRunTip", &MainPage::ShowRunTip)
            .Method("UpdateUI", &MainPage::UpdateUI);
    return type;
}

// ---------------------------------------------------------------- creation

void MainPage::Awake() {
    // Deliberately not the page base's creation step: no registry, no show/hide messages.
    VesselRefresh::FillFromTags(*this);
    SetQuickMode(engine::Settings().GetInt(SettingKeys::Quick, 1) != 0);
    // These subscriptions exist from creation on, so the page can react to MSG_DataInitOver; the
    // level-start and coin messages are added only in Init, once there is player data to show.
    _listeners.push_back(engine::Bus().AddListener(UpdateUIKey(), [this] { UpdateUI(); }));
    _listeners.push_back(engine::Bus().AddListener(Constant::MSG_DataInitOver, [this] { Init(); }));
    _listeners.push_back(engine::Bus().AddListener(Constant::MSG_LoadUserAvatarComplete, [this] { SetPlayerAvatar(); }));
    _listeners.push_back(engine::Bus().AddListener(Constant::MSG_UpdatePlayerLevel, [this] {
        SetLevelHeadText(std::to_string(UserInfo::PlayerLevel));
    }));
    SetSignBtnActive(true);
    if (AddHpBg) AddHpBg->SetLocalScale({0, 0, 0});
}

// Clears the alive flag first, so a server reply that comes later finds it false and leaves the
// page alone. Listeners, timers, tweens and routines hold a bare page pointer and therefore have
// to be removed here, before the base class finishes.
void MainPage::OnDestroy() {
    *alive_ = false;
    RenderTex::RemoveListener(this);
    for (auto& h : initListeners_) engine::Bus().RemoveListener(h);
    initListeners_.clear();
    CheckTimer.Cancel();
    CountTimer.Cancel();
    addHpTween_.Kill();
    engine::CancelTimers(this);
    engine::KillTweens(this);
    engine::StopEverything(this);
    UIRoot<MainPage>::OnDestroy();
}

// ---------------------------------------------------------------- data initialisation

void MainPage::Init() {
    auto* game = GameMgr::Instance();
    const bool hide = game && game->IsHideMode;
    const bool first = !initDone_;
    initDone_ = true;
    CheckHide();
    if (first) {
        // A repeated login sends MSG_DataInitOver again: hooks, subscriptions, the figure
        // listener and the ticker are set up once only.
        answerBtnCollection_.OnItemSelect.Add(this, [this](UIBinding::ItemContext* item) {
            SelectAnswer(dynamic_cast<AnswerBtnItem*>(item));
        });
        // A start message sent before the first Init reaches nobody on this page; Init itself
        // starts the level below.
        initListeners_.push_back(engine::Bus().AddListener(Constant::MSG_StartLevel, [this](bool play) { StartLevel(play); }));
        initListeners_.push_back(engine::Bus().AddListener(Constant::MSG_SetDiamondUI, [this](int64_t total) { SetDiamond(total); }));
    }
    SetBloodNum(UserInfo::NowBlood);
    SetDiamond(UserInfo::DiamondCnt);
    // The song is requested here only in hide mode. Otherwise the level is laid out silently, and
    // the music waits for a MSG_StartLevel that carries true.
    StartLevel(hide);
    GetOpportunity();
    CheckAddHpTimer(true);
    engine::Bus().Broadcast(Constant::MSG_LevelChanged, int32_t{UserInfo::NowLevel});
    if (first && PlayerFigure) {
        ::PlayerFigure* figure = PlayerFigure;
        RenderTex::AddListener(this, [figure](const engine::gfx::TexturePtr& texture) { figure->SetImage(texture); });
        RenderTex::SetRender(true);
    }
    if (RenderTex::ChangeRole(UserInfo::NowLevel, nullptr)) RenderTex::ShowNewRole();
    UpdateUI();
    if (first) {
        const int32_t delay = engine::SharedRandom().Range(2, 5);
        engine::After(delay, [this] { ShowRunTip(); }, this);
    }
    SetLevelContentText(std::to_string(UserInfo::PlayerLevel));
    SetLevelHeadText(std::to_string(UserInfo::PlayerLevel));
    SetQuickMode(true);
}

// ---------------------------------------------------------------- level start

void MainPage::StartLevel(bool isPlayMusic) {
    SetAnswer();
    SetRed();
    SetLevelOrCountDownAcitve(1);
    auto* game = GameMgr::Instance();
    // The reload flag is used up by one start: the cards are set again, but the music is left as
    // it is even when isPlayMusic is true.
    if (game && game->IsReload) {
        game->IsReload = false;
        return;
    }
    if (isPlayMusic) {
        if (auto* audio = AudioMgr::Instance()) audio->StopBGM();
        if (game) game->PlayMusic();
    }
}

// Fills the three cards from the level record, whose titles stand under the keys "1", "2" and "3".
// Cards are created on the first call only; later levels change the titles and keep the items, so
// bindings and IDs survive.
void MainPage::SetAnswer() {
    // Stands in for the record when there is no game manager: each lookup then falls back to its
    // default, and the missing titles are logged.
    const nlohmann::json empty = nlohmann::json::object();
    auto* game = GameMgr::Instance();
    const nlohmann::json& record = game ? game->GetLevelDic(UserInfo::NowLevel) : empty;
    const std::string recordId = DataUtil::TryGetString(record, "id", "?");
    for (int32_t id = 1; id <= 3; ++id) {
        const std::string key = std::to_string(id);
        std::string title = DataUtil::TryGetString(record, key, "");
        if (title.empty()) engine::log::Error("level record id {} has no title under \"{}\"", recordId, key);
        if (AnswerBtnItem* item = Item(id)) {
            item->SetAnswerText(title);
            continue;
        }
        auto item = std::make_shared<AnswerBtnItem>(id);
        item->SetAnswerText(title);
        item->SetIsSelect(false);
        item->SetAnswerItemImage(0);
        item->SetSelectBG(0);
        item->SetSelectError(0);
        // The ID decides the slot: card 1 goes to index 0 and card 3 to index 2. The loop runs
        // upwards, so each index is the next free one when the collection starts empty.
        answerBtnCollection_.Insert(item, id - 1);
    }
    // Such a level is still shown, but no card has a matching ID, so each pick is judged wrong and
    // the titles are not reshuffled.
    if (UserInfo::NowLevelAnswer < 1 || UserInfo::NowLevelAnswer > 3)
        engine::log::Error("level record id {} has answer {} outside 1-3", recordId, UserInfo::NowLevelAnswer);
    // The cards are reused, so the locks and marks left by the previous level must be taken off.
    SetAnswerInteractable(true);
    ClearHLine();
    ShowWrongAnswer(false, -1);
    engine::StartRoutine(ShowAnswersAtEndOfFrame(), this, "MainPage");
}

engine::Routine MainPage::ShowAnswersAtEndOfFrame() {
    // Waits so that the titles and marks set in this frame are in place before the cards appear.
    // The finger follows after that, and only on level 1.
    co_await engine::EndOfFrame();
    SetAnswerBtnActive(true);
    if (UserInfo::NowLevel == 1) {
        if (auto* guide = GuidePage::Instance()) guide->AnswerGuide(true);
        isAllowEnterUerInfo = 1;
    }
}

// ---------------------------------------------------------------- the pick

void MainPage::SelectAnswer(AnswerBtnItem* item) {
    if (!item) return;  // the selection was cleared: nothing was picked
    if (UserInfo::NowBlood <= 0) {
        AddTipActive(true);
        // Drops the refused pick from the collection, so the card doesn't remain its selected item
        // while the player has no lives.
        answerBtnCollection_.SelectedItem = nullptr;
        return;
    }
    isAllowEnterUerInfo = 2;
    SetRightBottomActive(false);
    // The old pick is cleared before the new card is stored and marked; in the other order the
    // clearing could undo the new pick.
    ClearSelect();
    LastSelect = item;
    item->SetSelectAcitve(true);
    SetLevelOrCountDownAcitve(QuickMode() ? 3 : 2);
    item->SetIsSelect(true);
    if (PlayerFigure) {
        PlayerFigure->SetActive(true);
        PlayerFigure->SelectAnswer(item->AnswerBtnID);
    }
    if (UserInfo::NowLevel == 1)
        if (auto* guide = GuidePage::Instance()) guide->AnswerGuide(false);
}

// Switches the page to the level number (1), the visible countdown (2) or the short quick-mode
// wait (3). Nothing happens while a countdown is active, which keeps a second pick from restarting
// it.
void MainPage::SetLevelOrCountDownAcitve(int32_t i) {
    if (CountTimer.Active()) return;
    switch (i) {
        case 1:
            SetLevelCountDownAcitve(1);
            SetLevelText(std::to_string(UserInfo::NowLevel));
            break;
        case 2:
            SetLevelCountDownAcitve(2);
            SetCountNum("4");
            if (auto* rivals = RandomAvatarMgr::Instance()) rivals->StartSelect(true);
            // The number shown is 4 minus the whole seconds elapsed: 0.3 s gives 4, 2.7 s gives 2
            // and 4.9 s gives 0. A tick at 5.0 s would give -1, so the value is held at 0.
            CountTimer = engine::StartTimer(5.0, [this] { SettlementAnswer(); },
                                            {.repeat = false, .owner = this, .onTick = [this](double elapsed) {
                                                 int n = 4 - static_cast<int>(std::floor(elapsed));
                                                 SetCountNum(std::to_string(n < 0 ? 0 : n));
                                             }});
            break;
        case 3:
            if (auto* rivals = RandomAvatarMgr::Instance()) rivals->StartSelect(false);
            // Quick mode leaves the level display in place and judges after half a second.
            CountTimer = engine::StartTimer(0.5, [this] { SettlementAnswer(); }, {.repeat = false, .owner = this, .onTick = {}});
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- judgement

void MainPage::SettlementAnswer() {
    // Empties the handle so that the Active() check in SetLevelOrCountDownAcitve lets the page
    // return to the level display and start the next countdown.
    CountTimer = {};
    SetAnswerInteractable(false);
    if (!LastSelect) {
        engine::log::Error("settlement without a pick; the answers stay open");
        SetAnswerInteractable(true);
        return;
    }
    settling_ = true;
    const bool right = LastSelect->AnswerBtnID == UserInfo::NowLevelAnswer;
    auto* audio = AudioMgr::Instance();
    if (right) {
        ShowWrongAnswer(true, -1);
        if (audio) audio->PlayRightAudio();
    } else {
        ShowWrongAnswer(true, LastSelect->AnswerBtnID);
        TipsPage::ShowTip(kWrongAnswer);
        if (audio) audio->PlayWrongAudio();
    }
    // The verdict travels by value, so Reveal uses the one reached here even if the answer number
    // changes meanwhile.
    engine::After(1.0, [this, right] { Reveal(right); }, this);
}

// Ends the one-second display. A right answer hides the cards and waits for the server:
// OnLevelReply passes the level, and OnLevelRefused opens the same cards again. A wrong answer
// reshuffles and reopens the cards at once, takes a life and reports the loss without waiting.
void MainPage::Reveal(bool right) {
    settling_ = false;
    if (PlayerFigure) PlayerFigure->SetActive(false);
    if (auto* rivals = RandomAvatarMgr::Instance()) rivals->HideAllAvatar();
    SetAnswerBtnActive(false);
    SetRightBottomActive(true);
    ClearSelect();
    isAllowEnterUerInfo = 0;
    auto* game = GameMgr::Instance();
    if (right) {
        // Set before the report is sent and cleared by whichever of the two reply handlers runs.
        waitingForServer_ = true;
        LevelSync(true);
        if (game && !game->IsHideMode) game->PauseMusic();  // pauses the song, starts the background music
        if (auto* bar = BottomCtrl::Inst) bar->UpdateRedPoint();
        return;
    }
    // Titles and the right answer's number have to change together, and before the cards are
    // opened for the next pick.
    DisruptionAnswer();
    SetAnswerInteractable(true);
    SetAnswerBtnActive(true);
    ShowWrongAnswer(false, -1);
    if (auto* music = RequestMusic::Instance()) music->PlayMusic();
    SetLevelOrCountDownAcitve(1);
    ReduceBlood();
    ClearHLine();
    LevelSync(false);
}

// With the right answer on card 2, a right pick passes -1 and marks cards 1 and 3, while a wrong
// pick of card 3 marks that card alone. With isShow false, all marks go and wrongId is ignored.
void MainPage::ShowWrongAnswer(bool isShow, int32_t wrongId) {
    for (const auto& item : answerBtnCollection_.Items()) {
        if (!isShow) item->SetWrongActive(false);
        else if (wrongId != -1) item->SetWrongActive(item->AnswerBtnID == wrongId);
        else item->SetWrongActive(item->AnswerBtnID != UserInfo::NowLevelAnswer);
    }
}

// Shuffles the titles over the fixed cards and moves NowLevelAnswer along. From A, B, C with
// answer 2, the order C, A, B makes the answer 3.
void MainPage::DisruptionAnswer() {
    const auto& items = answerBtnCollection_.Items();
    if (items.empty()) return;
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(item->AnswerText());
    const int32_t rightIndex = UserInfo::NowLevelAnswer - 1;
    if (rightIndex < 0 || rightIndex >= static_cast<int32_t>(texts.size())) {
        engine::log::Error("reshuffle: the right answer {} is no card; the titles stay", UserInfo::NowLevelAnswer);
        return;
    }
    // Has to be read before the loop below, which overwrites NowLevelAnswer.
    const std::string right = texts[static_cast<size_t>(rightIndex)];
    std::vector<std::string> shuffled = Utils::RandomSort(texts);
    for (size_t i = 0; i < shuffled.size(); ++i)
        if (shuffled[i] == right) UserInfo::NowLevelAnswer = static_cast<int32_t>(i) + 1;  // the last equal one wins
    for (size_t i = 0; i < items.size() && i < shuffled.size(); ++i) items[i]->SetAnswerText(shuffled[i]);
}

// ---------------------------------------------------------------- the report

void MainPage::LevelSync(bool isWin) {
    if (auto* sdk = SDKMgr::Instance()) sdk->UpdateUMengEvent(UMengEvent::Answer_Answer);
    // Both handlers hold their own share of the alive flag, so it can be read even after the page
    // is gone. The outcome is captured as well, since the reply handlers treat wins and losses
    // differently.
    HttpHandler::LevelSync(
        isWin, UserInfo::NowLevel, false,
        [this, alive = alive_, isWin](const nlohmann::json& data) {
            if (*alive) OnLevelReply(isWin, data);
        },
        [this, alive = alive_, isWin](const std::string& msg) {
            if (*alive) OnLevelRefused(isWin, msg);
        });
}

// Coins and the level's reward are taken over only for a win; the doubling values are taken for
// either outcome. PassLevel comes after these updates, so the step to the next level finds the new
// totals.
void MainPage::OnLevelReply(bool isWin, const nlohmann::json& data) {
    auto* game = GameMgr::Instance();
    if (isWin) {
        waitingForServer_ = false;
        // A reply without the totals keeps what the player has instead of showing 0 coins.
        if (data.contains("diamondTotal")) UserInfo::DiamondCnt = DataUtil::ToInt64(data["diamondTotal"], UserInfo::DiamondCnt);
        else engine::log::Warning("/game/levelSync reply has no \"diamondTotal\"; the coins stay {}", UserInfo::DiamondCnt);
        if (game) {
            if (data.contains("diamond")) game->NextAddDiamond = DataUtil::ToInt(data["diamond"], 0);
            else engine::log::Warning("/game/levelSync reply has no \"diamond\"; the level's coins stay {}", game->NextAddDiamond);
        }
    }
    UserInfo::DoubleDiamond = DataUtil::TryGetInt(data, "doubleEnergy", UserInfo::DoubleDiamond);
    // The type check comes before get<bool>, which throws on a value that isn't a boolean;
    // anything else keeps the present setting.
    if (data.contains("double") && data["double"].is_boolean()) UserInfo::IsDouble = data["double"].get<bool>();
    SetDiamond(UserInfo::DiamondCnt);
    if (isWin && game) game->PassLevel();
    // The count before the reply still had the level unpassed: a mission it reaches shows now.
    if (auto* bar = BottomCtrl::Inst; isWin && bar) bar->UpdateRedPoint();
}

// A refused win doesn't pass the level: the player gets the message and the same cards once more.
// A refused loss needs only the message.
void MainPage::OnLevelRefused(bool isWin, const std::string& msg) {
    engine::log::Error("/game/levelSync refused ({}): {}", isWin ? "win" : "loss", msg);
    ++refusedReports_;
    TipsPage::ShowTip(msg);
    if (!isWin) return;  // the answers are on screen again already
    waitingForServer_ = false;
    ShowAnswersAgain();
}

// Undoes what Reveal did after a right answer. The titles are not reshuffled, so NowLevelAnswer
// still points to the same card.
void MainPage::ShowAnswersAgain() {
    // The same level once more: cards open, marks off, the song from its start.
    SetAnswerInteractable(true);
    ClearHLine();
    ShowWrongAnswer(false, -1);
    SetAnswerBtnActive(true);
    SetLevelOrCountDownAcitve(1);
    auto* game = GameMgr::Instance();
    // Reveal starts the background music only outside hide mode, so it is stopped under the same
    // condition before the song plays again.
    if (game && !game->IsHideMode)
        if (auto* audio = AudioMgr::Instance()) audio->StopBGM();
    if (auto* music = RequestMusic::Instance()) music->PlayMusic();
}
