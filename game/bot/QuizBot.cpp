/*
 * Drives the quiz from an update hook, one Tick a frame. Each tick checks the stall limit, then
 * lets HandlePopups deal with whatever covers the quiz, and reaches PlayQuiz only when nothing
 * does. PlayQuiz moves from Idle to Waiting to Picked and back, with Pick making the tap and
 * FinishAttempt recording the outcome. Trips set out from Idle and then own the frame inside
 * HandlePopups until they report the quiz is back. The rows share lastProgress_, which the stall
 * limit is measured from, and done_, which ends the run.
 */
#include "game/bot/QuizBot.h"

#include "game/bot/BotTrip.h"

#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/gui/EventSystem.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Selectable.h"
#include "engine/native/AdSdk.h"
#include "engine/net/Http.h"
#include "engine/scene/Element.h"
#include "game/audio/RequestMusic.h"
#include "game/core/DataUtil.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/quiz/GuidePage.h"
#include "game/quiz/MainPage.h"
#include "game/rewards/FloatPage.h"
#include "game/ui/BottomCtrl.h"

#include <algorithm>
#include <cmath>

namespace ads = engine::native::ads;
// Counted from the frame the level number is seen to change; a result page that opens meanwhile is
// taken by HandlePopups before PlayQuiz runs again.
constexpr double kResultPagesGraceSeconds = 0.5;
// How long a passed level's line waits for the replies still on their way (a doubled prize's among
// them), so that the coins it reports are the level's whatever the network's speed.
constexpr double kRepliesGraceSeconds = 5;

// The trips are made once and the list is not changed afterwards, so trip_ can point into it and
// each trip keeps its own state for the whole run.
QuizBot::QuizBot(engine::App& app, engine::gui::GuiSystem& gui, Options options)
    : app_(app), gui_(gui), options_(options), random_(options.seed), trips_(MakeTrips(options)) {}

// The hook's lambda holds this, so it has to be gone before the bot is.
QuizBot::~QuizBot() { Stop(); }

void QuizBot::Start() {
    if (hook_) return;
    // Without this the stall limit would count from time 0: a bot started at game time 100 with a
    // 60 s limit would fail on its first tick.
    lastProgress_ = app_.GetTime().time;
    engine::log::Info("bot: {} levels, seed {}", options_.levels, options_.seed);
    hook_ = app_.AddHook(engine::Phase::Update, [this] { Tick(); });
}

// Can be called repeatedly, since 0 stands for no hook. Fail and FinishAttempt call it from inside
// the hook's own tick.
void QuizBot::Stop() {
    if (hook_) app_.RemoveHook(hook_);
    hook_ = 0;
}

// ---------------------------------------------------------------- what is on screen

std::string QuizBot::DescribeScreen() {
    std::vector<std::string> parts;
    if (auto* sdk = ads::AdSdk::Current()) {
        auto overlay = sdk->Overlay();
        if (overlay.kind != engine::native::ads::OverlayKind::None)
            parts.push_back(std::string("ad overlay (") + engine::native::ads::ToString(overlay.kind) + ")");
    }
    if (FloatPage::Inst && FloatPage::Inst->IsShowing()) parts.push_back("message dialog: " + FloatPage::Inst->ContentText());
    if (auto* page = MainPage::Instance()) {
        if (page->AddHpTipActive()) parts.push_back("add-lives tip");
        // The order matters when several hold at once: judging is named before waiting for the
        // server, and both before the state of the answers.
        std::string state = page->Settling()           ? "judging a pick"
                            : page->WaitingForServer() ? "waiting for the level report"
                            : page->AnswerBtnActive()  ? "answers shown"
                                                       : "answers hidden";
        parts.push_back("quiz page (" + state + ", level " + std::to_string(UserInfo::NowLevel) + ", lives " +
                        std::to_string(UserInfo::NowBlood) + ")");
    } else {
        parts.push_back("no quiz page");
    }
    if (auto* game = GameMgr::Instance(); game && !game->loadOver) parts.push_back("loading screen");
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

// ---------------------------------------------------------------- the loop

void QuizBot::Fail(int code, const std::string& why) {
    // The screen is described first, before quitting can change it.
    failure_ = why + " — on screen: " + DescribeScreen();
    engine::log::Error("bot: {}", failure_);
    done_ = true;
    exitCode_ = code;
    Stop();
    if (options_.quitApp) app_.Quit(code);
}

std::string QuizBot::Choose(const std::string& row, const std::vector<std::pair<std::string, float>>& choices) {
    if (choices.empty()) return {};
    // With firstPath 1 and three choices, a row's visits take indices 1, 2, 0, 1 and so on. Each
    // row counts its own turns, and nothing is drawn from the random source.
    if (options_.everyPath) return choices[static_cast<size_t>(options_.firstPath + turns_[row]++) % choices.size()].first;
    float draw = random_.Value();
    // Walks the shares by subtraction: with shares 0.3 and 0.7, a draw of 0.5 misses the first,
    // leaves 0.2 and takes the second.
    for (const auto& [choice, share] : choices) {
        if (draw < share) return choice;
        draw -= share;
    }
    // Reached when the shares add up to less than the draw, through rounding or by design; the
    // last choice takes the remainder.
    return choices.back().first;
}

bool QuizBot::Click(engine::Element* element, const std::string& what) {
    // A missing element fails without a log line; only a tap the event system turns down is logged
    // with its reason.
    if (!element) return false;
    auto result = gui_.Events().ClickElement(element);
    if (!result) {
        engine::log::Warning("bot: cannot tap {}: {}", what, result.reason);
        return false;
    }
    return true;
}

void QuizBot::Tick() {
    if (done_) return;
    const double now = app_.GetTime().time;
    // Checked ahead of the pop-ups, so a screen that keeps the bot busy without renewing
    // lastProgress_ still ends the run.
    if (now - lastProgress_ > options_.stallSeconds) {
        Fail(kExitStalled, "nothing ended within " + std::to_string(static_cast<int>(options_.stallSeconds)) + " s");
        return;
    }
    if (HandlePopups(now)) return;
    MainPage* page = MainPage::Instance();
    if (!page) return;
    if (page->RefusedReports() > refusedSeen_) {
        Fail(kExitRefused, "the server refused a level report");
        return;
    }
    PlayQuiz(*page, now);
}

// One row per screen that can cover the quiz: what the bot does there.
bool QuizBot::HandlePopups(double now) {
    if (auto* sdk = ads::AdSdk::Current()) {
        auto overlay = sdk->Overlay();
        if (overlay.kind != engine::native::ads::OverlayKind::None) {
            // The skip button wins when both are visible.
            const auto& button = overlay.skip.visible ? overlay.skip : overlay.close;
            // A rewarded or full-screen video pays only when watched to its end.
            const bool video = overlay.kind == engine::native::ads::OverlayKind::RewardVideo ||
                               overlay.kind == engine::native::ads::OverlayKind::FullVideo;
            if (button.visible && (!video || overlay.finished)) {
                engine::log::Info("bot: closes the ad ({})", engine::native::ads::ToString(overlay.kind));
                sdk->PressAt(button.rect.center());
            }
            lastProgress_ = now;  // an ad runs its own countdown
            pageChangedAt_ = now;  // and changes the page under it when it pays
            // A player looks at the page again before the next tap once the ad is gone.
            popupSince_ = now;
            // Renewed on each frame of the ad, so the last one counts: an ad last seen at 12.0
            // holds the next result press until 12.5, while a later due time stands.
            resultPressAt_ = std::max(resultPressAt_, now + 0.5);
            return true;
        }
    }
    if (FloatPage::Inst && FloatPage::Inst->IsShowing()) {
        // -1 means no dialog is being timed. The press comes a second after the dialog is first
        // seen, and the reset after it gives a dialog that stays up another second. lastProgress_
        // is left alone here, so dialogs that keep coming back run into the stall limit.
        if (dialogSince_ < 0) dialogSince_ = now;
        if (now - dialogSince_ >= 1.0 && FloatPage::Inst->Btn_Enter) {
            engine::log::Info("bot: message dialog \"{}\" → {}", FloatPage::Inst->ContentText(), "OK");
            Click(FloatPage::Inst->Btn_Enter->element(), "the dialog's button");
            dialogSince_ = -1;
        }
        return true;
    }
    dialogSince_ = -1;
    if (HandleRewardPages(now)) {
        lastProgress_ = now;  // the pop-ups come before the first level
        return true;
    }
    if (HandleResultPages(now)) return true;
    // Placed before the song tab row below, which would otherwise pull a trip back from the tab it
    // went to.
    if (trip_) {
        // A failed trip also returns false, but with done_ set, and must not be logged as back.
        if (trip_->Step(*this, now) || done_) return true;
        engine::log::Info("bot: back from the {}", trip_->Name());
        trip_ = nullptr;
        lastProgress_ = now;
        return true;
    }
    if (BottomCtrl::Inst && BottomCtrl::NowPage != PageEnum::Song) {
        // A page moved to another tab on its own (the level cash popup's cash button opens the My
        // page): a player looks at it, then goes back to the songs with the song tab.
        if (offTabSince_ < 0) offTabSince_ = now;
        if (now - offTabSince_ >= 1.0) {
            engine::log::Info("bot: off the song tab → press 猜歌");
            Click(BottomCtrl::Inst->element()->Find("Tabs/Song"), "the song tab");
            offTabSince_ = now;  // pressed again after a second if nothing changed
        }
        lastProgress_ = now;
        return true;
    }
    offTabSince_ = -1;
    MainPage* page = MainPage::Instance();
    if (page && page->AddHpTipActive()) {
        engine::log::Info("bot: no lives left → the lives video");
        Click(page->element()->Find("AddHpTip/Panel/Watch"), "the lives video");
        phase_ = Phase::Idle;  // the pick is made again once lives are back
        return true;
    }
    return false;
}

void QuizBot::PlayQuiz(MainPage& page, double now) {
    auto* music = RequestMusic::Instance();
    // A tap counts as possible only when the answers show and no judging, level report or
    // countdown is under way.
    const bool open = page.AnswerBtnActive() && !page.Settling() && !page.WaitingForServer() && !page.CountTimer.Active();
    switch (phase_) {
        case Phase::Idle:
            if (!open || !music || !music->IsLoadDone) return;
            // Asked before the pick is drawn, so a trip leaves no half-prepared attempt behind.
            if (SetOutOnTrip(now)) return;
            pickAt_ = now + random_.Range(1.0f, 3.0f);
            // On level 1 the test stops before the draw, so neither a wrong pick nor the aid can
            // be chosen there.
            pickWrong_ = UserInfo::NowLevel != 1 && random_.Value() < options_.wrongShare;
            useAid_ = UserInfo::NowLevel != 1 && random_.Value() < options_.aidShare;
            phase_ = Phase::Waiting;
            return;
        case Phase::Waiting:
            // The answers closed before the tap; going back to Idle draws a new delay and new
            // intentions.
            if (!open) {
                phase_ = Phase::Idle;
                return;
            }
            if (now >= pickAt_) Pick(page);
            return;
        case Phase::Picked: {
            // A pass is recognised by the level number leaving the one recorded at the tap, not by
            // the card's marking.
            if (UserInfo::NowLevel != current_.level) {
                // The pages a passed level opens may show a frame after the reply: a player
                // looks before going on, so they come first (and the last level ends after them).
                if (levelRoseAt_ < 0) levelRoseAt_ = now;
                if (now - levelRoseAt_ < kResultPagesGraceSeconds) return;
                // Skipped when no request is in flight. With the level seen passed at 10.0 and
                // replies pending from 10.5, the attempt ends by 15.5 at the latest.
                if (auto* http = engine::net::HttpClient::Current(); http && http->InFlight() > 0) {
                    if (repliesSince_ < 0) repliesSince_ = now;
                    if (now - repliesSince_ < kRepliesGraceSeconds) return;
                }
                levelRoseAt_ = -1;
                repliesSince_ = -1;
                FinishAttempt(page, true);
                return;
            }
            // While the pick is being judged, a card without its wrong mark counts as right, and
            // the check then stops. A wrong mark on a card meant to be right ends the run.
            if (page.Settling() && current_.card > 0 && !current_.judgedRight) {
                AnswerBtnItem* picked = page.Item(current_.card);
                current_.judgedRight = picked && !picked->WrongActive();
                if (!current_.judgedRight && current_.pickedRight) {
                    Fail(kExitJudgedWrong, "the right title \"" + current_.title + "\" was judged wrong");
                    return;
                }
            }
            // A wrong pick is over once a life is gone compared with the count at the tap and the
            // answers can be tapped again.
            if (open && UserInfo::NowBlood < current_.lives) FinishAttempt(page, false);
            return;
        }
    }
}

bool QuizBot::SetOutOnTrip(double now) {
    // tripsAskedAt_ starts at -1, so the list is also gone through at 0 passed levels. A wrong
    // attempt leaves passed_ as it was and does not restart the list.
    if (tripsAskedAt_ != passed_) {
        tripsAskedAt_ = passed_;
        nextTrip_ = 0;
    }
    while (nextTrip_ < trips_.size()) {
        // The index moves on before the question, so each trip is asked once per passed level, and
        // after a trip the asking resumes with the next one.
        BotTrip& trip = *trips_[nextTrip_++];
        if (!trip.Due(*this)) continue;
        engine::log::Info("bot: to the {}", trip.Name());
        trip_ = &trip;
        lastProgress_ = now;
        return true;
    }
    return false;
}

void QuizBot::Pick(MainPage& page) {
    auto* game = GameMgr::Instance();
    if (!game) return;
    const nlohmann::json& record = game->GetLevelDic(UserInfo::NowLevel);
    const int answer = DataUtil::TryGetInt(record, "answer", 0);
    // The answer field names the key of the right title: with answer 2 the title is read from "2".
    const std::string right = DataUtil::TryGetString(record, std::to_string(answer), "");
    int rightCard = 0;
    for (int id = 1; id <= 3; ++id)
        if (page.Item(id) && page.Item(id)->AnswerText() == right) rightCard = id;
    if (auto* guide = GuidePage::Instance(); guide && guide->IsShowed()) {
        // The tutorial: tap where the finger points (100 units below its card's anchor).
        const engine::Vector2 at = guide->Finger->AnchoredPosition();
        for (int id = 1; id <= 3; ++id) {
            const engine::Vector2 anchor = game->btnPosList[static_cast<size_t>(id - 1)];
            // Card ids start at 1 and the list at 0. An anchor at y 200 matches a finger at y 100,
            // within half a unit, and this match replaces the one by title.
            if (std::fabs(anchor.x - at.x) < 0.5f && std::fabs(anchor.y - 100 - at.y) < 0.5f) rightCard = id;
        }
    }
    // The aid gets one try per attempt, whether or not its tap works. The phase stays Waiting, so
    // Pick runs again about half a second later.
    if (useAid_ && !page.isRemovedWrong) {
        engine::log::Info("bot: the wrong-answer aid first");
        if (Click(page.element()->Find("Aid"), "the aid")) ++aidUses_;
        useAid_ = false;
        pickAt_ += 0.5;
        return;
    }
    int card = rightCard;
    // Also the way out when no card shows the right title. Only cards that still take taps are
    // candidates; if there are none, the right card is kept.
    if (pickWrong_ || rightCard == 0) {
        std::vector<int> wrong;
        for (int id = 1; id <= 3; ++id)
            if (id != rightCard && page.Item(id) && page.Item(id)->BtnInteractabele()) wrong.push_back(id);
        if (!wrong.empty()) card = wrong[static_cast<size_t>(random_.Range(0, static_cast<int32_t>(wrong.size())))];
    }
    // Nothing to tap yet; the phase stays Waiting and the pick is tried again next frame.
    if (card == 0) return;
    current_ = {};
    levelRoseAt_ = -1;
    repliesSince_ = -1;
    // Level and lives are noted before the tap, because the Picked phase tells a pass or a miss by
    // comparing against them.
    current_.level = UserInfo::NowLevel;
    current_.pickedRight = card == rightCard;
    current_.card = card;
    current_.title = page.Item(card)->AnswerText();
    current_.lives = UserInfo::NowBlood;
    attemptStart_ = app_.GetTime().time;
    if (!Click(page.element()->Find("AnswerArea/AnswerList")->GetChild(static_cast<size_t>(card - 1)), "card " + std::to_string(card))) {
        phase_ = Phase::Idle;
        return;
    }
    if (UserInfo::NowBlood <= 0) return;  // the tap opened the add-lives tip
    phase_ = Phase::Picked;
}

void QuizBot::FinishAttempt(MainPage& page, bool judgedRight) {
    (void)page;
    current_.judgedRight = judgedRight;
    current_.coins = UserInfo::DiamondCnt;
    current_.aidUses = aidUses_;
    current_.seconds = app_.GetTime().time - attemptStart_;
    // Replaces the count from before the tap with what is left, so the record shows the lives
    // after the attempt.
    current_.lives = UserInfo::NowBlood;
    attempts_.push_back(current_);
    engine::log::Info("bot: level {} {} card {} \"{}\" coins {} lives {} aid uses {} {:.1f}s", current_.level,
                      judgedRight ? "right" : "wrong", current_.card, current_.title, current_.coins, current_.lives,
                      current_.aidUses, current_.seconds);
    lastProgress_ = app_.GetTime().time;
    phase_ = Phase::Idle;
    // Only right picks count towards the level goal; the raised count also makes SetOutOnTrip go
    // through the trips again.
    if (judgedRight && ++passed_ >= options_.levels) {
        engine::log::Info("bot: {} levels passed", passed_);
        done_ = true;
        exitCode_ = 0;
        Stop();
        if (options_.quitApp) app_.Quit(0);
    }
}
