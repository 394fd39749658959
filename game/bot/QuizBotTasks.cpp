// The bot's trip to the task tab: it presses the tab like a player, claims the missions that can
// be claimed (the reward popup's double or close is the result-page row's business), switches to
// the cash missions and claims one once WeChat is bound (the first press on an unbound device
// takes the binding path the page offers), glances at the entertainment tab when the mini-games
// are not the bot's to play, and comes back with the song tab. Never in hide mode (no task tab).
// A second trip opens the cash missions alone with the quiz page's 提现任务 button, once a run,
// reads them and closes the page with its own close button.
#include "game/bot/BotTrip.h"

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/Element.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/quiz/MainPage.h"
#include "game/quiz/RewardJewelPage.h"
#include "game/rewards/CashMessionPage.h"
#include "game/rewards/DayMession.h"
#include "game/rewards/UI_Mession.h"
#include "game/ui/BottomCtrl.h"
#include "game/ui/Bindings.h"
#include "game/widgets/ImageSelect.h"

#include "engine/gui/Selectable.h"

#include <memory>
#include <string>

namespace {

constexpr double kPress = 0.7;        // a button takes one press each half second; a player is slower
constexpr double kStepLimit = 40.0;   // one step of the trip that takes longer gives up on it
constexpr int kMaxClaims = 2;

engine::Element* Tab(const char* name) {
    auto* bar = BottomCtrl::Inst;
    return bar ? bar->element()->Find(std::string("Tabs/") + name) : nullptr;
}

class TaskTabTrip : public BotTrip {
public:
    explicit TaskTabTrip(bool games) : games_(games) {}

    std::string Name() const override { return "task tab"; }

    bool Due(QuizBot& bot) override {
        auto* game = GameMgr::Instance();
        auto* bar = BottomCtrl::Inst;
        if (!game || game->IsHideMode || !bar || !bar->TaskBtnActive()) return false;
        // Always drawn, so that the run's draws do not depend on the badge. A new badge count is
        // always worth the trip; otherwise now and then for a look.
        const float draw = bot.Rand().Value();
        if (bot.Passed() == 0) return false;
        const std::string badge = bar->RedPointActive() ? bar->RedPointText() : "";
        if (!badge.empty() && badge != lastBadge_) {
            lastBadge_ = badge;
            return true;
        }
        return draw < 0.2f;
    }

    bool Step(QuizBot& bot, double now) override {
        if (step_ == Stage::Start) {
            Enter(Stage::OpenTab, now, 0.4);
            claims_ = 0;
            cashTried_ = false;
        }
        if (now < nextAt_) return true;
        if (now - stepSince_ > kStepLimit) {
            engine::log::Warning("bot: task tab: gave up waiting ({}), back to the songs", StepName());
            Enter(Stage::Back, now, 0);
        }
        switch (step_) {
            case Stage::Start:
                return true;
            case Stage::OpenTab:
                engine::log::Info("bot: task tab → open");
                if (!bot.Click(Tab("Task"), "the task tab")) return Abort(bot);
                Enter(Stage::Missions, now, kPress);
                return true;
            case Stage::Missions: {
                auto* day = DayMession::Instance();
                if (!UIRoot<DayMession>::ActiveIs() || !day) return true;
                if (day->Claiming() || RewardJewelPage::ActiveIs()) return true;  // the claim and its popup run
                bot.Progress(now);
                if (claims_ < kMaxClaims) {
                    for (const auto& item : day->DayMessionCollection().Items()) {
                        if (item->RewardBtnImage() != DayMession::MissionItem::Claimable || !item->ItemModelView) continue;
                        engine::log::Info("bot: task tab → claim mission {}", item->ID);
                        ++claims_;
                        bot.Click(item->ItemModelView->element()->Find("RewardBtn"), "mission " + std::to_string(item->ID));
                        Enter(Stage::Missions, now, 2.0);  // the video starts
                        return true;
                    }
                }
                engine::log::Info("bot: task tab → cash missions");
                auto* page = UI_Mession::Instance();
                if (!page || !page->Btn_CashMession || !bot.Click(page->Btn_CashMession->element(), "the cash-missions tab"))
                    return Abort(bot);
                Enter(Stage::Cash, now, kPress);
                return true;
            }
            case Stage::Cash: {
                auto* page = CashMessionPage::Instance();
                if (!CashMessionPage::ActiveIs() || !page || !page->pool) return true;
                if (page->Alive) return true;  // a claim runs (its wait, the video, the reply)
                bot.Progress(now);
                CashMessionPage::VesselItem* claimable = nullptr;
                for (const auto& row : page->pool->Lives)
                    if (row->state == CashMessionPage::VesselItem::Claimable) {
                        claimable = row.get();
                        break;
                    }
                if (!claimable || cashTried_) {
                    Enter(games_ ? Stage::Back : Stage::Entertainment, now, kPress);
                    return true;
                }
                const bool bound = UserInfo::WXOpenid && !UserInfo::WXOpenid->empty();
                if (!bound && bindTried_) {
                    // The binding is on its way (the login after it brings the account).
                    if (now - bindAt_ < 15) return true;
                    engine::log::Info("bot: task tab → WeChat not bound after the binding, no cash mission");
                    cashTried_ = true;
                    return true;
                }
                engine::log::Info("bot: task tab → cash mission {}{}", claimable->Id, bound ? "" : " (binds WeChat first)");
                bot.Click(claimable->Btn_Recive ? claimable->Btn_Recive->element() : nullptr,
                          "cash mission " + std::to_string(claimable->Id));
                if (bound) cashTried_ = true;
                else {
                    bindTried_ = true;
                    bindAt_ = now;
                }
                Enter(Stage::Cash, now, 2.0);
                return true;
            }
            case Stage::Entertainment:
                engine::log::Info("bot: task tab → a look at the entertainment tab");
                bot.Click(Tab("Entertainment"), "the entertainment tab");
                Enter(Stage::Back, now, bot.Rand().Range(1.0f, 2.0f));
                return true;
            case Stage::Back:
                if (BottomCtrl::NowPage == PageEnum::Song) {
                    if (UIRoot<UI_Mession>::ActiveIs()) return true;
                    step_ = Stage::Start;
                    return false;
                }
                engine::log::Info("bot: task tab → back to the songs");
                bot.Click(Tab("Song"), "the song tab");
                Enter(Stage::Back, now, kPress);
                return true;
        }
        return true;
    }

private:
    enum class Stage { Start, OpenTab, Missions, Cash, Entertainment, Back };

    void Enter(Stage s, double now, double wait) {
        if (s != step_) stepSince_ = now;
        step_ = s;
        nextAt_ = now + wait;
    }
    const char* StepName() const {
        switch (step_) {
            case Stage::Missions: return "missions";
            case Stage::Cash: return "cash missions";
            case Stage::Entertainment: return "entertainment";
            case Stage::Back: return "song tab";
            default: return "task tab";
        }
    }
    bool Abort(QuizBot& bot) {
        step_ = Stage::Start;
        bot.Fail(QuizBot::kExitStalled, "the task tab trip could not press its way");
        return false;
    }

    bool games_ = false;
    std::string lastBadge_;  // the badge the last trip set out for
    Stage step_ = Stage::Start;
    double nextAt_ = 0;
    double stepSince_ = 0;
    int claims_ = 0;
    bool cashTried_ = false;
    bool bindTried_ = false;
    double bindAt_ = 0;
};

// The cash missions over the quiz, from its 提现任务 button, and back with the page's close button.
class CashMissionsAloneTrip : public BotTrip {
public:
    std::string Name() const override { return "cash missions alone"; }

    bool Due(QuizBot& bot) override {
        auto* game = GameMgr::Instance();
        if (taken_ || bot.Passed() < 1 || !game || game->IsHideMode) return false;
        engine::Element* button = Button();
        return button && button->ActiveInHierarchy();
    }

    bool Step(QuizBot& bot, double now) override {
        if (stage_ == Stage::Start) {
            taken_ = true;
            stageSince_ = now;
            nextAt_ = now + kPress;
            stage_ = Stage::Open;
        }
        if (now < nextAt_) return true;
        if (now - stageSince_ > kStepLimit) {
            const std::string at = stage_ == Stage::Shown ? "waiting for the page" : "waiting for the close";
            stage_ = Stage::Start;
            bot.Fail(QuizBot::kExitStalled, "cash missions alone: stuck " + at);
            return false;
        }
        auto* page = CashMessionPage::Instance();
        switch (stage_) {
            case Stage::Start:
            case Stage::Open:
                engine::log::Info("bot: cash missions alone → press 提现任务");
                if (!bot.Click(Button(), "the cash-missions button")) return Abort(bot);
                Enter(Stage::Shown, now, kPress);
                return true;
            case Stage::Shown: {
                if (!page || !CashMessionPage::ActiveIs() || !page->pool) return true;
                const bool alone = page->CloseBtn && page->CloseBtn->ActiveInHierarchy() && page->AloneBg && page->AloneBg->ActiveInHierarchy();
                int claimable = 0, claimed = 0;
                for (const auto& row : page->pool->Lives) {
                    claimable += row->state == CashMessionPage::VesselItem::Claimable;
                    claimed += row->state == CashMessionPage::VesselItem::Claimed;
                }
                engine::log::Info("bot: cash missions alone → {} missions, {} claimable, {} claimed{}", page->pool->Lives.size(), claimable,
                                  claimed, alone ? "" : " (no close button: not alone)");
                if (!alone) return Abort(bot);
                bot.Progress(now);
                Enter(Stage::Close, now, 1.5);  // a moment to read
                return true;
            }
            case Stage::Close:
                engine::log::Info("bot: cash missions alone → close");
                if (!page || !bot.Click(page->CloseBtn, "the cash missions' close button")) return Abort(bot);
                Enter(Stage::Closed, now, kPress);
                return true;
            case Stage::Closed:
                if (CashMessionPage::ActiveIs()) return true;
                engine::log::Info("bot: cash missions alone → back on the quiz");
                stage_ = Stage::Start;
                return false;
        }
        return false;
    }

private:
    enum class Stage { Start, Open, Shown, Close, Closed };

    static engine::Element* Button() {
        MainPage* quiz = MainPage::Instance();
        return quiz ? quiz->element()->Find("LeftShortcuts/CashMission") : nullptr;
    }
    void Enter(Stage s, double now, double wait) {
        if (s != stage_) stageSince_ = now;
        stage_ = s;
        nextAt_ = now + wait;
    }
    bool Abort(QuizBot& bot) {
        stage_ = Stage::Start;
        bot.Fail(QuizBot::kExitStalled, "the cash missions alone could not be opened and closed");
        return false;
    }

    bool taken_ = false;
    Stage stage_ = Stage::Start;
    double stageSince_ = 0;
    double nextAt_ = 0;
};

}  // namespace

std::unique_ptr<BotTrip> MakeCashMissionsAloneTrip() { return std::make_unique<CashMissionsAloneTrip>(); }

std::unique_ptr<BotTrip> MakeTaskTabTrip(const QuizBot::Options& options) {
    return std::make_unique<TaskTabTrip>(options.games);
}
