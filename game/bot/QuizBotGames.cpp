// The bot's trips to the mini-games (--bot-games): the lottery and the scratch cards on the
// entertainment tab, the roulette behind the quiz page's free-phone button and the cash-out
// activity behind its time-exchange button. Each trip is a script of steps run one a frame; a step
// waits for what it needs on screen and fails the run when that is not there within 10 s of game
// time (time under an ad or a dialog does not count: the bot's own rows have the screen then).
#include "game/bot/BotTrip.h"

#include "engine/base/DateTime.h"
#include "engine/base/Log.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/ScratchSurface.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "engine/scene/Element.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/games/AmountPage.h"
#include "game/games/GambingPage.h"
#include "game/games/GamblingMainPage.h"
#include "game/games/GamblingSubPage.h"
#include "game/games/LotteryCtrl.h"
#include "game/games/RoulettePage.h"
#include "game/games/ScratchCardBtn.h"
#include "game/games/ScratchCtrl.h"
#include "game/quiz/MainPage.h"
#include "game/ui/BottomCtrl.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr double kPageLimit = 10;  // game seconds a page may take to show

// A null element counts as not shown, so the lookups below can be polled before their page exists.
bool Shown(const engine::Element* e) { return e && e->ActiveInHierarchy(); }

// Taps `e` once it is on screen; false until then.
bool Tap(QuizBot& bot, engine::Element* e, const std::string& what) { return Shown(e) && bot.Click(e, what); }

bool HideMode() {
    auto* game = GameMgr::Instance();
    return game && game->IsHideMode;
}

// Null until the bottom bar exists; Shown and Tap read that as not there yet, which makes a step
// wait instead of fail at once.
engine::Element* Tab(const char* name) {
    return BottomCtrl::Inst ? BottomCtrl::Inst->element()->Find(std::string("Tabs/") + name) : nullptr;
}
engine::Element* QuizButton(const char* name) {
    MainPage* page = MainPage::Instance();
    return page ? page->element()->Find(std::string("RightBottom/") + name) : nullptr;
}

// These lookups give null as soon as one link of the chain is missing. Steps that use their result
// without a check rely on an earlier step having seen that page.
GambingPage* Games() { return GambingPage::Instance(); }
GamblingMainPage* GamesMain() { return Games() ? Games()->MainPage_ : nullptr; }
GamblingSubPage* GamesSub() { return Games() ? Games()->SubPage : nullptr; }
LotteryCtrl* Lottery() { return GamesSub() ? GamesSub()->LotteryCtrl_ : nullptr; }
ScratchCtrl* Scratch() { return GamesSub() ? GamesSub()->ScratchCtrl_ : nullptr; }
engine::Element* SubFind(const char* path) { return GamesSub() ? GamesSub()->element()->Find(path) : nullptr; }

// The grid counts as shown only when no sub page is open over it; a sub page that does not exist
// counts as closed.
bool GridShown() {
    GamblingMainPage* main = GamesMain();
    return main && Shown(main->element()) && !(GamesSub() && GamesSub()->IsOpen());
}

// One step of a trip: `run` is called each frame until it returns true; `log` (when set) is
// written once it has.
struct BotStep {
    std::string what;  // for the failure: "the lottery view"
    // Called again each frame until it succeeds, so it has to be repeatable: progress such as the
    // balls already tapped lives in the trip or in shared state, not in locals.
    std::function<bool(QuizBot&)> run;
    // Runs once, right after the step succeeded, so it can report the state the step left behind.
    std::function<std::string()> log;
};

// Runs a list of steps, one at most per frame. A derived trip says when it is available and writes
// its script; Due decides on setting out, and Step then works through the list, timing each step
// on its own.
class ScriptTrip : public BotTrip {
public:
    bool Due(QuizBot& bot) override {
        // A trip is taken once unless Again allows more, and not before the first passed level.
        // Again is consulted only after a first visit.
        if ((started_ && !Again()) || bot.Passed() < 1 || !Available()) return false;
        started_ = true;
        // Leaves the script to the first Step, so it is written anew for each visit.
        fresh_ = true;
        return true;
    }

    bool Step(QuizBot& bot, double now) override {
        if (fresh_) {
            fresh_ = false;
            steps_ = Script(bot);
            index_ = 0;
            since_ = last_ = now;
        }
        // Step is not called while an ad or a dialog has the screen, which shows as a long gap
        // between calls. A step begun at 100, interrupted from 103 to 133, gets its start moved to
        // 130 and has used 3 s. Gaps up to 0.25 s pass for ordinary frames and count.
        if (now - last_ > 0.25) since_ += now - last_;  // an ad or a dialog had the screen meanwhile
        last_ = now;
        if (index_ >= steps_.size()) return false;
        BotStep& step = steps_[index_];
        if (!step.run(bot)) {
            if (now - since_ > kPageLimit) {
                // Fail sets the bot's done flag, by which the caller tells this false from a
                // finished trip.
                bot.Fail(QuizBot::kExitStalled, Name() + ": " + step.what + " not shown within 10 s");
                return false;
            }
            return true;
        }
        if (step.log) engine::log::Info("bot: {}", step.log());
        // Each finished step restarts the bot's stall timer, so a trip may last longer than the
        // stall limit as long as its steps keep ending.
        bot.Progress(now);
        since_ = now;
        // The next step waits for the next frame; finishing the last one ends the trip at once.
        return ++index_ < steps_.size();
    }

protected:
    virtual bool Available() const = 0;
    // Whether a trip taken before is worth taking again now (its page changed meanwhile).
    virtual bool Again() const { return false; }
    virtual std::vector<BotStep> Script(QuizBot& bot) = 0;

    // For steps that only watch the screen; the log text is optional.
    static BotStep Wait(std::string what, std::function<bool()> ready, std::function<std::string()> log = {}) {
        return {std::move(what), [ready = std::move(ready)](QuizBot&) { return ready(); }, std::move(log)};
    }
    // A moment for the player to read what is on screen.
    static BotStep Pause(double seconds) {
        // The deadline is shared through a pointer because it must outlive each call and the
        // closure itself cannot change its captured copies. It is set at the first call, so the
        // pause starts when it is reached and not when the script is written. A pause has to be
        // shorter than kPageLimit, or it would be failed like a page that does not show.
        auto until = std::make_shared<double>(-1);
        return {"a pause", [seconds, until](QuizBot& bot) {
                    const double now = bot.GetApp().GetTime().time;
                    if (*until < 0) *until = now + seconds;
                    if (now < *until) return false;
                    *until = -1;
                    return true;
                },
                {}};
    }
    // The target is a function, looked up on each try, because the element may not exist when the
    // script is written. The step ends when the tap is accepted, not when its effect shows, so a
    // Wait usually follows.
    static BotStep Press(std::string what, std::function<engine::Element*()> target, std::string log) {
        return {what, [what, target = std::move(target)](QuizBot& bot) { return Tap(bot, target(), what); },
                [log = std::move(log)] { return log; }};
    }
    // The entertainment tab, until its grid shows.
    static void ToTheTab(std::vector<BotStep>& s) {
        s.push_back(Press("the entertainment tab", [] { return Tab("Entertainment"); }, "entertainment tab"));
        s.push_back(Wait("the entertainment page", [] { return GridShown(); }));
    }
    // The song tab, until the quiz shows again.
    static void BackToTheQuiz(std::vector<BotStep>& s) {
        s.push_back(Press("the song tab", [] { return Tab("Song"); }, "song tab"));
        s.push_back(Wait("the quiz page", [] {
            // The tab's page value alone is not enough: the quiz page must exist and the games
            // grid must be off the screen. A missing grid counts as hidden.
            return BottomCtrl::NowPage == PageEnum::Song && MainPage::Instance() && !Shown(GamesMain() ? GamesMain()->element() : nullptr);
        }));
    }

private:
    // The closures in here point back to the trip, which has to stay alive and in place while they
    // are held.
    std::vector<BotStep> steps_;
    size_t index_ = 0;
    bool started_ = false;  // taken at least once
    bool fresh_ = false;    // set out, its script not written yet
    double since_ = 0;  // when the current step began (shifted by time the bot spent elsewhere)
    // Game time of the latest Step call, for spotting the gaps.
    double last_ = 0;
};

// ---------------------------------------------------------------- the lottery

class LotteryTrip : public ScriptTrip {
public:
    std::string Name() const override { return "lottery"; }

protected:
    bool Available() const override { return !HideMode() && Shown(Tab("Entertainment")); }

    // Writes the whole visit in advance, the hand-picked numbers included, so the random draws are
    // the same whether or not the view later offers any picking.
    std::vector<BotStep> Script(QuizBot& bot) override {
        std::vector<BotStep> s;
        ToTheTab(s);
        // GamesMain() needs no null check here because ToTheTab ends only once the grid has been
        // seen.
        s.push_back(Wait("the draw's state", [] { return GamesMain()->getNumberData.is_object(); }));
        s.push_back(Press("the lottery button", [] { return GamesMain()->element()->Find("LotteryBtn"); }, "lottery button"));
        s.push_back(Wait("the lottery view", [this] {
            LotteryCtrl* l = Lottery();
            if (!l || !GamesSub()->IsOpen() || !Shown(l->element())) return false;
            // Remembers how many groups there were before picking, for the later steps to compare
            // with.
            groups_ = l->NowSelectBall.size();
            // One of the two views must be up before going on, since the following steps choose
            // what to do by which one shows.
            return Shown(l->SelectGo) || Shown(l->WaitGo);
        }, [this] { return "lottery view, " + std::to_string(groups_) + " groups"; }));
        s.push_back({"the result popup", [](QuizBot& bot) {
                         LotteryCtrl* l = Lottery();
                         // The popup is optional; without it the step ends at once.
                         if (!Shown(l->RewardTipPage)) return true;
                         return Tap(bot, l->RewardTipPage->Find("Panel/KnowBtn"), "the result popup's button");
                     },
                     {}});
        // The first group by the random button, both steps.
        PickGroup(s, /*byHand=*/false, bot);
        // The second after a video, by hand.
        s.push_back({"the picking view after the video", [this](QuizBot& bot) {
                         LotteryCtrl* l = Lottery();
                         if (Shown(l->SelectGo)) return true;
                         // Keeps the button from being tapped again on each frame until the
                         // picking view opens.
                         if (moreTapped_) return false;  // the video, then the picking view
                         // Any other button text means no further group; the picking steps after
                         // this one then skip themselves because the picking view is not shown.
                         if (!l->MoreButtonText || l->MoreButtonText->text() != LotteryCtrl::MoreText) return true;  // none today
                         moreTapped_ = Tap(bot, l->WaitGo->Find("MoreBtn"), "the more-groups button");
                         return false;
                     },
                     [this] { return std::string(moreTapped_ ? "another group after a video" : "no more groups offered"); }});
        PickGroup(s, /*byHand=*/true, bot);
        s.push_back(Press("the back button", [] { return SubFind("TopBar/BackBtn"); }, "back button"));
        s.push_back(Wait("the grid", [] { return GridShown(); }));
        BackToTheQuiz(s);
        return s;
    }

private:
    void PickGroup(std::vector<BotStep>& s, bool byHand, QuizBot& bot) {
        // Both steps are skipped when the view offers no picking (the day's groups are in, or drawn).
        auto picking = [] { return Shown(Lottery()->SelectGo); };
        for (int step = 1; step <= 2; ++step) {
            // The first step takes five numbers and the second one.
            const size_t count = step == 1 ? 5 : 1;
            if (byHand) {
                std::vector<int32_t> numbers;
                // Redraws until the numbers of this step differ from each other; the two steps
                // draw separately, so the second may repeat a number of the first.
                while (numbers.size() < count) {
                    const int32_t n = bot.Rand().Range(1, 60);
                    if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
                }
                s.push_back({"the number pool", [this, picking, numbers, step](QuizBot& bot) {
                                 if (!picking()) return true;
                                 LotteryCtrl* l = Lottery();
                                 // Waits for the view to reach this step, so that the second
                                 // step's number is not tapped while the first is still showing.
                                 if (l->selectStep != step) return false;
                                 // Seen on the frame after the last tap; the counter goes back to
                                 // 0 for the next hand-picked step.
                                 if (tapped_ >= numbers.size()) {
                                     tapped_ = 0;
                                     return true;
                                 }
                                 const auto n = static_cast<size_t>(numbers[tapped_]);
                                 // The pool may not be filled yet. Ball n sits at index n - 1, so
                                 // number 17 is AllSelectBall[16].
                                 if (n > l->AllSelectBall.size()) return false;
                                 // One ball a frame, and the count moves only when the tap was
                                 // accepted, so a refused ball is tried again.
                                 if (Tap(bot, l->AllSelectBall[n - 1]->element(), "ball " + std::to_string(n))) ++tapped_;
                                 return false;
                             },
                             [numbers] { return "picks " + nlohmann::json(numbers).dump() + " by hand"; }});
            } else {
                s.push_back({"the random button", [picking, step](QuizBot& bot) {
                                 if (!picking()) return true;
                                 if (Lottery()->selectStep != step) return false;
                                 return Tap(bot, Lottery()->SelectGo->Find("RandomBtn"), "the random button");
                             },
                             [] { return std::string("random pick"); }});
            }
            s.push_back({"the next button", [picking, step](QuizBot& bot) {
                             if (!picking()) return true;
                             LotteryCtrl* l = Lottery();
                             // The button must be interactable as well as shown, which also holds
                             // this step back until the view accepts the numbers picked.
                             if (l->selectStep != step || !l->NextSelectBtn->IsInteractable()) return false;
                             return Tap(bot, l->NextSelectBtn->element(), "the next button");
                         },
                         {}});
        }
        s.push_back(Wait("the lottery's groups", [this] {
            LotteryCtrl* l = Lottery();
            // The group is settled once the picking view has given way to the waiting view.
            if (Shown(l->SelectGo)) return false;
            if (!Shown(l->WaitGo)) return false;
            return true;
        }, [this] {
            const size_t now = Lottery()->NowSelectBall.size();
            // A higher count than remembered means the last entry is the new group. With 0 groups
            // at the start, the first round logs 1 and stores it, so the second is compared with
            // 1; an unchanged count means picking was skipped.
            std::string line = now > groups_ ? "group stored: " + nlohmann::json(Lottery()->NowSelectBall.back()).dump()
                                             : std::string("no group picked");
            groups_ = now;
            return line + ", " + std::to_string(now) + " groups";
        }));
    }

    size_t groups_ = 0;
    size_t tapped_ = 0;
    // Not cleared after a visit, which fits a trip taken once: the lottery keeps the default
    // Again.
    bool moreTapped_ = false;
};

// ---------------------------------------------------------------- the scratch cards

class ScratchTrip : public ScriptTrip {
public:
    std::string Name() const override { return "scratch cards"; }

protected:
    bool Available() const override { return !HideMode() && Shown(Tab("Entertainment")); }

    std::vector<BotStep> Script(QuizBot& bot) override {
        std::vector<BotStep> s;
        // Decides which of the three cards gets the multiplier, by order of opening and not by the
        // card's id.
        const int32_t multiplied = bot.Rand().Range(1, 4);
        ToTheTab(s);
        for (int32_t card = 1; card <= 3; ++card) {
            s.push_back({"card " + std::to_string(card) + " in the grid", [this](QuizBot& bot) {
                             // The buttons are read afresh for each card, so the front one is the
                             // first still left in the grid; an empty grid is waited out.
                             std::vector<ScratchCardBtn*> buttons = GamesMain()->Buttons();
                             if (buttons.empty()) return false;
                             ScratchCardBtn* pick = buttons.front();  // the first card left
                             cardId_ = pick->BtnID;
                             return Tap(bot, pick->element(), "card " + std::to_string(cardId_));
                         },
                         [this] { return "opens card " + std::to_string(cardId_); }});
            // The prize has to be there before any scratching starts.
            s.push_back(Wait("the card's prize", [] {
                ScratchCtrl* c = Scratch();
                return c && Shown(c->element()) && c->PrizeReady();
            }));
            for (int area = 1; area <= 2; ++area)
                s.push_back({"the scratched area " + std::to_string(area), [this, area](QuizBot& bot) { return Scrape(bot, area); },
                             [this, area] {
                                 return "area " + std::to_string(area) + " scratched in " + std::to_string(strokes_) + " strokes";
                             }});
            // Opens as a result of the scratching; the multiplier and the close button below are
            // looked for only after it.
            s.push_back(Wait("the prize panel", [] { return Scratch()->RewardOpen(); },
                             [] { return "prize " + ScratchCtrl::PrizeText(Scratch()->type, Scratch()->RewardAmount); }));
            if (card == multiplied) {
                s.push_back(Press("the multiplier", [] { return Scratch()->DoubleRewardBtn; }, "multiplier → video"));
                s.push_back(Wait("the multiplied prize", [] { return Scratch()->Multiplied(); }, [] {
                    return "multiplied to " + ScratchCtrl::PrizeText(Scratch()->type, Scratch()->RewardAmount);
                }));
            }
            // The button shows only after its countdown, and the press simply keeps trying until
            // then, within the step's time limit.
            s.push_back(Press("the close button after the countdown", [] { return Scratch()->CloseBtnGo; }, "closes the prize panel"));
            // Both conditions are needed before the next round reads the grid's buttons again.
            s.push_back(Wait("the grid after the card", [] { return !Scratch()->RewardOpen() && GridShown(); },
                             [] { return "coins " + std::to_string(UserInfo::DiamondCnt); }));
        }
        BackToTheQuiz(s);
        return s;
    }

private:
    // One zigzag stroke a frame over the area; true once the area counts as scratched.
    bool Scrape(QuizBot& bot, int area) {
        ScratchCtrl* c = Scratch();
        const bool over = area == 1 ? c->card1Over : c->card2Over;
        if (over) return true;
        // The areas alternate between 1 and 2, from card to card as well, so a change of area is
        // enough to restart the stroke count.
        if (area != area_) {
            area_ = area;
            strokes_ = 0;
        }
        engine::gui::ScratchSurface* surface = area == 1 ? c->card1 : c->card2;
        auto* gui = engine::gui::GuiSystem::Current();
        if (!surface || !gui) return false;
        const engine::Rect r = surface->element()->WorldRect();
        // The floor of 4 units keeps a tiny or zero brush radius from giving an endless number of
        // rows or a division by zero.
        const float step = std::max(4.f, surface->brushRadius);
        const int rows = std::max(1, static_cast<int>(r.height / step));
        // Rows a brush apart, each stroke running down to the next row and back the other way.
        const int row = strokes_ % (rows + 1);
        // With a height of 100 and a brush of 20 there are 5 rows: stroke 0 runs from 10 to 30
        // above the lower edge, stroke 1 from 30 to 50, and stroke 4 from 90 to 99, where the
        // limit keeps it inside. Stroke 5 runs along 99, and stroke 6 starts over at 10.
        const float y0 = r.yMin() + std::min(r.height - 1, step * 0.5f + step * static_cast<float>(row));
        const float y1 = r.yMin() + std::min(r.height - 1, step * 0.5f + step * static_cast<float>(row + 1));
        // Drawn in by 2 units so that both ends of the stroke lie within the area.
        const float left = r.xMin() + 2, right = r.xMax() - 2;
        const bool rightwards = strokes_ % 2 == 0;
        gui->Drag({rightwards ? left : right, y0}, {rightwards ? right : left, y1}, 12);
        ++strokes_;
        (void)bot;
        // Read again because this stroke may have finished the area, which ends the step in the
        // same frame.
        return area == 1 ? c->card1Over : c->card2Over;
    }

    int32_t cardId_ = 0;
    int area_ = 0;
    int strokes_ = 0;
};

// ---------------------------------------------------------------- the roulette

class RouletteTrip : public ScriptTrip {
public:
    std::string Name() const override { return "roulette"; }

protected:
    bool Available() const override { return !HideMode() && Shown(QuizButton("FreePhone")); }

    std::vector<BotStep> Script(QuizBot&) override {
        std::vector<BotStep> s;
        s.push_back(Press("the free-phone button", [] { return QuizButton("FreePhone"); }, "free-phone button"));
        s.push_back(Wait("the roulette page", [] { return UIRoot<RoulettePage>::ActiveIs(); }));
        // Looks the page up at each use and is copied into the steps, so nothing refers to this
        // function's locals once it has returned. It needs the page to exist, hence the wait
        // before it.
        auto page = [] { return RoulettePage::Instance()->element(); };
        for (int spin = 1; spin <= 2; ++spin) {
            s.push_back(Press("the spin button", [page] { return page()->Find("child/Panel/Spin"); },
                              "spin " + std::to_string(spin) + " → video"));
            // The video plays between the press and this moment; its time is not charged to the
            // step.
            s.push_back(Wait("the turning wheel", [] { return RoulettePage::Instance()->Spinning(); }));
            s.push_back(Wait("the roulette's prize", [page] { return Shown(page()->Find("child/Getted")); },
                             [] { return "roulette prize \"" + RoulettePage::Instance()->GettedContent() + "\""; }));
            // Each prize is taken before the next spin or the close button is pressed.
            s.push_back(Press("the prize's button", [page] { return page()->Find("child/Getted/Box/Ok"); }, "prize taken"));
        }
        s.push_back(Press("the roulette's close button", [page] { return page()->Find("child/Panel/Close"); }, "closes the roulette"));
        s.push_back(Wait("the quiz page", [] { return !UIRoot<RoulettePage>::ActiveIs(); }));
        return s;
    }
};

// ---------------------------------------------------------------- the cash-out activity

// Each visit takes what the page offers in its state: the sign-up when one is on offer, then the
// banner again, which sends nothing once signed up (or, on a later day, under the next activity's
// preview). The trip is taken again when the device's day has changed since the last visit.
class ActivityTrip : public ScriptTrip {
public:
    std::string Name() const override { return "cash-out activity"; }

protected:
    bool Available() const override { return !HideMode() && Shown(QuizButton("TimeExchange")); }
    // Compares calendar days, not elapsed hours: a visit at 23:50 can be followed by another at
    // 0:10.
    bool Again() const override { return engine::DateTime::Now().Date() != visitDay_; }

    std::vector<BotStep> Script(QuizBot&) override {
        // Taken when the visit begins, so one that runs past midnight already counts as
        // yesterday's.
        visitDay_ = engine::DateTime::Now().Date();
        std::vector<BotStep> s;
        auto page = [] { return AmountPage::Instance(); };
        auto banner = [page] { return page()->element()->Find("child/Panel/State"); };
        s.push_back(Press("the time-exchange button", [] { return QuizButton("TimeExchange"); }, "time-exchange button"));
        s.push_back(Wait("the activity page", [] { return UIRoot<AmountPage>::ActiveIs(); }, [page] {
            return "activity page: " + StateOf(*page());
        }));
        s.push_back(Pause(1.0));
        s.push_back({"the sign-up button", [this, page, banner](QuizBot& bot) {
                         // Noted on each try up to the accepted tap, because the later steps
                         // compare the answer with the amount that was on offer; -1 means there
                         // was none.
                         offered_ = page()->activityAmount;
                         if (offered_ == -1) return true;  // signed up already, or the next one is not open yet
                         return Tap(bot, banner(), "the sign-up button");
                     },
                     [this] { return offered_ == -1 ? std::string("no sign-up on offer") : "signs up for " + std::to_string(offered_) + "元"; }});
        s.push_back(Wait("the sign-up's answer", [this, page] {
            // No offer passes at once. Otherwise the request must be over and the user's activity
            // amount must equal the offer; an ended request alone does not show that the sign-up
            // took, and without the match the step runs into its time limit.
            return offered_ == -1 || (!page()->JoinInFlight() && UserInfo::ActivityAmount == offered_);
        }, [page] { return "activity: " + StateOf(*page()); }));
        s.push_back(Pause(1.0));
        // The banner once more: with nothing on offer the page sends nothing.
        s.push_back({"the banner", [this, page, banner](QuizBot& bot) {
                         // The amount before the tap, which the next wait compares with to show
                         // that the banner changed nothing.
                         signedUp_ = UserInfo::ActivityAmount;
                         // Waits until the page offers nothing, so this tap cannot become a second
                         // sign-up.
                         return page()->activityAmount == -1 && Tap(bot, banner(), "the activity's banner");
                     },
                     [page] { return "presses the banner of " + StateOf(*page()); }});
        s.push_back(Wait("the page after the banner", [this, page] {
            return !page()->JoinInFlight() && UserInfo::ActivityAmount == signedUp_;
        }, [page] { return "activity: nothing sent, " + StateOf(*page()); }));
        s.push_back(Pause(1.0));
        s.push_back(Press("the activity's close button", [page] { return page()->element()->Find("child/Panel/Close"); },
                          "closes the activity page"));
        s.push_back(Wait("the quiz page", [] { return !UIRoot<AmountPage>::ActiveIs(); }));
        return s;
    }

private:
    // "signed up (报名成功)", "offer of 1元", "preview (1元活动已结束)".
    static std::string StateOf(AmountPage& page) {
        // An amount other than -1 is an open offer; without one, the running time tells a joined
        // activity from the preview of the next.
        if (page.activityAmount != -1) return "offer of " + std::to_string(page.activityAmount) + "元";
        return (page.TimeActive() ? "signed up (" : "preview (") + page.EndTextValue() + ")";
    }

    int32_t offered_ = -1;
    int32_t signedUp_ = 0;
    engine::DateTime visitDay_;
};

}  // namespace

// The order here is the order of asking. Several can follow the same passed level, because after
// one trip the bot goes on asking with the next in the list.
void AddGameTrips(std::vector<std::unique_ptr<BotTrip>>& trips) {
    trips.push_back(std::make_unique<LotteryTrip>());
    trips.push_back(std::make_unique<ScratchTrip>());
    trips.push_back(std::make_unique<RouletteTrip>());
    trips.push_back(std::make_unique<ActivityTrip>());
}
