// The bot's trip to the My tab: it presses My like a player, binds WeChat with the withdraw
// button, looks into both histories and the settings panel and closes them, withdraws the first
// amount once the button is on, and goes back with the song tab. On its first visit the settings
// panel's entries are taken too: both policy links, and the feedback page, closed once, then
// sent empty (it stays) and with a text. Before its withdrawal it chooses the second amount, which
// the page refuses, and the first again. In hide mode the cover takes the money part of the page,
// so the trip only takes the settings.
#include "game/bot/BotTrip.h"

#include "engine/base/Log.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/InputField.h"
#include "engine/gui/Selectable.h"
#include "engine/scene/Element.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/rewards/CNYListPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/FeedBackPageCtrl.h"
#include "game/rewards/TipsPage.h"
#include "game/rewards/WalletPage.h"
#include "game/ui/BottomCtrl.h"

namespace {

// The trip compares this with TipsPage::Shown() character by character. If the page words its
// refusal differently, OtherRefused never sees a match and the stage runs into its time limit.
constexpr const char* kTooFewCoins = "金币数量未达到提现要求！";
constexpr const char* kFeedback = "希望多一些经典老歌";

// A state machine driven by repeated Step calls: each call does at most one stage's work, and Go()
// sets the next stage with its waiting time. The stage fields belong to the running trip, while
// the flags and lastPassed_ outlive it and decide what a later trip leaves out.
class MyTabTrip : public BotTrip {
public:
    std::string Name() const override { return "my tab"; }

    // The first visit needs only one pass and the two pages. For a return, the pass count must
    // also have grown since the last trip began: with lastPassed_ at 3, a count of 3 gives false
    // and 4 gives true, provided the withdraw button is on, nothing was withdrawn and hide mode is
    // off. This keeps the trip from starting again straight after it ended.
    bool Due(QuizBot& bot) override {
        if (bot.Passed() < 1 || !BottomCtrl::Inst || !CNYPage::Instance()) return false;
        if (!visited_) return true;
        // Back once more when the withdrawal was not possible yet and now is.
        return !withdrawn_ && !HideMode() && CNYPage::Instance()->CNYBtnInteractable() && bot.Passed() > lastPassed_;
    }

    // True asks for another call, false ends the trip. A false after bot.Fail is a failure; the
    // one at the end of Returning is the normal finish. Every path out after the trip has begun,
    // except the missing-page one, puts stage_ back to Start.
    bool Step(QuizBot& bot, double now) override {
        CNYPage* page = CNYPage::Instance();
        if (!page || !BottomCtrl::Inst) {
            bot.Fail(QuizBot::kExitStalled, "the My page or the tab bar is missing");
            return false;
        }
        // Time still to wait is not an error, so this comes before the stall check and before the
        // stage looks at the page.
        if (now < nextAt_) return true;
        // A stage that returns true without calling Go() is polling, and its clock keeps running
        // from the moment it was entered, waiting time included. A stage entered with a wait of
        // 1.5 thus has about 13.5 seconds left to poll. Start is exempt because stageSince_ still
        // holds a time from the previous trip, or 0.
        if (stage_ != Stage::Start && now - stageSince_ > 15) {
            bot.Fail(QuizBot::kExitStalled, "my tab: stuck at " + StageName());
            stage_ = Stage::Start;
            return false;
        }
        engine::Element* root = page->element();
        // Finds a control below the page's "child" node and clicks it. A missing element and a
        // refused click both give false, which the stages turn into Abandon(). Progress is
        // reported only after a click that worked.
        auto press = [&](const std::string& path, const std::string& what) {
            engine::Element* e = root->Find("child/" + path);
            if (!e || !bot.Click(e, what)) return false;
            bot.Progress(now);
            return true;
        };
        switch (stage_) {
            case Stage::Start:
                // Both are set before the first click, so a trip that fails on the way also counts
                // as the first visit, and Due() then asks for a higher pass count before the next
                // one.
                visited_ = true;
                lastPassed_ = bot.Passed();
                engine::log::Info("bot: my tab → press 我的");
                if (!bot.Click(BottomCtrl::Inst->element()->Find("Tabs/My"), "the My tab")) return Abandon(bot);
                Go(Stage::Shown, now, 1.0);
                return true;
            case Stage::Shown:
                // The click on the tab only starts the change, so the stage polls until the page
                // is active before it looks for the settings button.
                if (!CNYPage::ActiveIs()) return true;
                engine::log::Info("bot: my tab → open 设置");
                if (!press("SetBtn", "the settings button")) return Abandon(bot);
                Go(Stage::Settings, now, 1.0);
                return true;
            case Stage::Settings:
                if (!page->SetPanelActive()) return true;
                if (!toured_) {
                    // Set before the first link is pressed, so the tour is taken once even if it
                    // breaks off. Later trips go from here straight to CloseSettings.
                    toured_ = true;
                    engine::log::Info("bot: my tab → 隐私政策");
                    if (!press("SetPanel/Card/Privacy", "the privacy policy")) return Abandon(bot);
                    Go(Stage::Service, now, 1.0);
                    return true;
                }
                Go(Stage::CloseSettings, now, 0);
                return true;
            // Nothing is checked after a policy link; the one-second wait is all that separates it
            // from the next press.
            case Stage::Service:
                engine::log::Info("bot: my tab → 用户协议");
                if (!press("SetPanel/Card/Service", "the user agreement")) return Abandon(bot);
                Go(Stage::Feedback, now, 1.0);
                return true;
            // This stage runs twice on the tour. The path is Feedback, FeedbackOpen,
            // FeedbackClosed, then Feedback and FeedbackOpen again, where feedbackClosed_ now
            // leads on to the empty post and FeedbackWrite.
            case Stage::Feedback:
                engine::log::Info("bot: my tab → 意见反馈");
                if (!press("SetPanel/Card/FeedBack", "the feedback entry")) return Abandon(bot);
                Go(Stage::FeedbackOpen, now, 1.0);
                return true;
            case Stage::FeedbackOpen: {
                FeedBackPageCtrl* feedback = FeedBackPageCtrl::Instance();
                if (!feedback || !feedback->IsShowing()) return true;
                if (!feedbackClosed_) {
                    // A first look, and back without writing anything.
                    feedbackClosed_ = true;
                    engine::log::Info("bot: my tab → 意见反馈 → close");
                    if (!bot.Click(feedback->CloseBtn->element(), "the feedback page's close button")) return Abandon(bot);
                    Go(Stage::FeedbackClosed, now, 1.0);
                    return true;
                }
                engine::log::Info("bot: my tab → 意见反馈 → 提交 with nothing written");
                if (!bot.Click(feedback->PostBtn->element(), "the feedback's send button")) return Abandon(bot);
                Go(Stage::FeedbackWrite, now, 1.0);
                return true;
            }
            case Stage::FeedbackClosed:
                // The entry must not be pressed again while the page is still up, or FeedbackOpen
                // would take the old showing for the new one.
                if (auto* feedback = FeedBackPageCtrl::Instance(); feedback && feedback->IsShowing()) return true;
                Go(Stage::Feedback, now, 0);
                return true;
            case Stage::FeedbackWrite: {
                FeedBackPageCtrl* feedback = FeedBackPageCtrl::Instance();
                // This is the check on the empty post made one second earlier: the page has to be
                // showing still, with no post under way. Anything else means that the empty text
                // was accepted, and the trip fails.
                if (!feedback->IsShowing() || feedback->Posting()) {
                    bot.Fail(QuizBot::kExitStalled, "my tab: an empty feedback closed the feedback page");
                    stage_ = Stage::Start;
                    return false;
                }
                engine::log::Info("bot: my tab → the page stays; writes \"{}\"", kFeedback);
                auto* gui = engine::gui::GuiSystem::Current();
                // TypeText is given no target, so the field has to be clicked first to receive the
                // text.
                if (!gui || !bot.Click(feedback->InputField->element(), "the feedback's text field")) return Abandon(bot);
                if (auto typed = gui->TypeText(kFeedback); !typed) {
                    bot.Fail(QuizBot::kExitStalled, "my tab: cannot write the feedback: " + typed.reason);
                    stage_ = Stage::Start;
                    return false;
                }
                Go(Stage::FeedbackPost, now, 1.0);
                return true;
            }
            case Stage::FeedbackPost: {
                FeedBackPageCtrl* feedback = FeedBackPageCtrl::Instance();
                engine::log::Info("bot: my tab → 意见反馈 → 提交 \"{}\"", feedback->InputField->text());
                if (!bot.Click(feedback->PostBtn->element(), "the feedback's send button")) return Abandon(bot);
                Go(Stage::FeedbackSent, now, 0.3);
                return true;
            }
            case Stage::FeedbackSent: {
                FeedBackPageCtrl* feedback = FeedBackPageCtrl::Instance();
                // The tip is logged and the page examined only once the post has ended, since its
                // result is not known before.
                if (feedback->Posting()) return true;
                if (auto* tips = TipsPage::Instance()) engine::log::Info("bot: my tab → {}", tips->Shown());
                // A refusal gives the text back on the page: the trip closes it and goes on.
                if (feedback->IsShowing()) bot.Click(feedback->CloseBtn->element(), "the feedback page's close button");
                Go(Stage::CloseSettings, now, 1.0);
                return true;
            }
            case Stage::CloseSettings:
                engine::log::Info("bot: my tab → {} → close 设置", page->VersionText());
                if (!press("SetPanel/Card/Close", "the settings' close button")) return Abandon(bot);
                // Hide mode jumps from here to Back, so none of the stages from Bind to
                // Withdrawing run.
                if (HideMode()) {
                    Go(Stage::Back, now, 1.0);
                } else {
                    Go(Stage::Bind, now, 1.0);
                }
                return true;
            case Stage::Bind:
                if (page->SetPanelActive()) return true;
                // With WeChat already bound there is nothing to do here, and with the button off a
                // press could not bind. Both go on to CashHistory, which makes its own check for
                // the unbound case.
                if (Bound() || !page->CNYBtnInteractable()) {
                    Go(Stage::CashHistory, now, 0.2);
                    return true;
                }
                engine::log::Info("bot: my tab → 立即提现 (binds WeChat)");
                if (!press("Amounts/Withdraw", "the withdraw button")) return Abandon(bot);
                Go(Stage::Binding, now, 0.5);
                return true;
            case Stage::Binding:
                // Binding ends in one of two ways: the open id appears, or the page shows the
                // refusal for too few coins. With any other tip the stage keeps polling until the
                // time limit fails it.
                if (!Bound()) {
                    // Too few coins: the page says so and nothing binds.
                    if (auto* tips = TipsPage::Instance(); tips && tips->Shown() == "金币数量未达到提现要求！") {
                        engine::log::Info("bot: my tab → too few coins to bind");
                        Go(Stage::CashHistory, now, 1.0);
                    }
                    return true;
                }
                engine::log::Info("bot: my tab → WeChat bound");
                Go(Stage::CashHistory, now, 1.0);
                return true;
            case Stage::CashHistory:
                // The withdrawal history is opened only for a bound player; otherwise the trip
                // goes on to the coin history.
                if (!Bound()) {
                    Go(Stage::CoinHistory, now, 0.2);
                    return true;
                }
                engine::log::Info("bot: my tab → open 提现记录");
                if (!press("Entries/CashHistory", "the withdrawal history")) return Abandon(bot);
                Go(Stage::CashHistoryOpen, now, 1.5);
                return true;
            case Stage::CashHistoryOpen:
                if (!CNYListPage::ActiveIs()) return true;
                engine::log::Info("bot: my tab → {} withdrawal(s) → close", CNYListPage::Instance()->CNYListCollection().Count());
                if (!bot.Click(CNYListPage::Instance()->element()->Find("child/Close"), "the history's close button"))
                    return Abandon(bot);
                Go(Stage::CoinHistory, now, 1.0);
                return true;
            case Stage::CoinHistory:
                // Waits for the withdrawal history to close. When that history was skipped the
                // test passes at once.
                if (CNYListPage::ActiveIs()) return true;
                engine::log::Info("bot: my tab → open 金币明细");
                if (!press("Entries/CoinHistory", "the coin history")) return Abandon(bot);
                Go(Stage::CoinHistoryOpen, now, 1.5);
                return true;
            case Stage::CoinHistoryOpen: {
                if (!WalletPage::ActiveIs()) return true;
                auto* wallet = WalletPage::Instance();
                engine::log::Info("bot: my tab → coins today {} → close", wallet->TodayJewel_Text());
                if (!bot.Click(wallet->element()->Find("child/Close"), "the coin history's close button")) return Abandon(bot);
                Go(Stage::Withdraw, now, 1.0);
                return true;
            }
            // The trip comes through this stage up to three times. With two amounts and the first
            // chosen, it taps the second and goes through OtherAmount and OtherRefused; back here
            // it taps the first and goes through FirstAmount; the third time it presses the button
            // and moves to Withdrawing.
            case Stage::Withdraw:
                if (WalletPage::ActiveIs()) return true;
                // Any one of these ends the money part without a press. The button has to be
                // tested again here because it may have been on for Bind and be off now.
                if (withdrawn_ || !Bound() || !page->CNYBtnInteractable() || UserInfo::RedNum > 0) {
                    if (!page->CNYBtnInteractable()) engine::log::Info("bot: my tab → withdraw button still counting down ({})", page->CnybtnText());
                    // A RedNum above 0 is taken as a withdrawal already made, so the flag is set
                    // and Due() asks for no return. If only the button was off, the flag stays
                    // false and a later trip can try again.
                    withdrawn_ = withdrawn_ || UserInfo::RedNum > 0;
                    Go(Stage::Back, now, 0.2);
                    return true;
                }
                // Index 1 needs at least two entries. With a single amount the refusal test is
                // left out and the first amount is used directly.
                if (!otherAmountTried_ && page->CNYVesselItemCollection().Count() >= 2) {
                    // Another amount first: only the first one can be withdrawn here.
                    if (!ChooseAmount(bot, *page, 1)) return Abandon(bot);
                    bot.Progress(now);
                    Go(Stage::OtherAmount, now, 1.0);
                    return true;
                }
                // The button is pressed only with page->id at 0. Otherwise tile 0 is tapped, and
                // FirstAmount waits for the change before coming back here.
                if (page->id != 0) {
                    if (!ChooseAmount(bot, *page, 0)) return Abandon(bot);
                    bot.Progress(now);
                    Go(Stage::FirstAmount, now, 1.0);
                    return true;
                }
                engine::log::Info("bot: my tab → 立即提现");
                if (!press("Amounts/Withdraw", "the withdraw button")) return Abandon(bot);
                Go(Stage::Withdrawing, now, 0.3);
                return true;
            case Stage::OtherAmount:
                if (page->id != 1) return true;  // the tile has not taken the press (yet)
                engine::log::Info("bot: my tab → 立即提现 with {}元", AmountText(*page, 1));
                if (!press("Amounts/Withdraw", "the withdraw button")) return Abandon(bot);
                Go(Stage::OtherRefused, now, 0.3);
                return true;
            case Stage::FirstAmount:
                if (page->id != 0) return true;
                Go(Stage::Withdraw, now, 0.2);
                return true;
            case Stage::OtherRefused:
                // A missing tips page and a different tip both mean waiting. Going on before the
                // refusal shows would leave the second amount's result unread.
                if (auto* tips = TipsPage::Instance(); !tips || tips->Shown() != kTooFewCoins) return true;
                engine::log::Info("bot: my tab → {}元: {}", AmountText(*page, 1), kTooFewCoins);
                // Set only after the refusal was seen, so a trip that breaks off earlier tries the
                // second amount again next time.
                otherAmountTried_ = true;
                Go(Stage::Withdraw, now, 1.0);
                return true;
            case Stage::Withdrawing:
                if (page->WithdrawInFlight()) return true;
                if (auto* tips = TipsPage::Instance()) engine::log::Info("bot: my tab → {}", tips->Shown());
                // Marks the attempt as finished once no request is in flight, whatever the tip
                // says. From then on neither Due() nor the Withdraw stage starts another.
                withdrawn_ = true;
                Go(Stage::Back, now, 1.5);
                return true;
            case Stage::Back:
                engine::log::Info("bot: my tab → press 猜歌");
                if (!bot.Click(BottomCtrl::Inst->element()->Find("Tabs/Song"), "the song tab")) return Abandon(bot);
                Go(Stage::Returning, now, 0.5);
                return true;
            case Stage::Returning:
                // Both conditions are needed: the My page has to be inactive and the tab bar has
                // to name the song page. Until then the quiz is not in front and the trip must not
                // hand back control.
                if (CNYPage::ActiveIs() || BottomCtrl::NowPage != PageEnum::Song) return true;
                engine::log::Info("bot: my tab → back on the quiz");
                // The same object serves later trips, so the stage has to be back at Start for the
                // next call.
                stage_ = Stage::Start;
                return false;
        }
        return false;
    }

private:
    // Failure messages print a stage as its position in this list, counted from 0: "stuck at 12"
    // means Binding. Inserting or moving an entry changes those numbers.
    enum class Stage {
        Start, Shown, Settings, Service, Feedback, FeedbackOpen, FeedbackClosed, FeedbackWrite, FeedbackPost, FeedbackSent,
        CloseSettings, Bind, Binding, CashHistory, CashHistoryOpen, CoinHistory, CoinHistoryOpen, Withdraw, OtherAmount,
        OtherRefused, FirstAmount, Withdrawing, Back, Returning
    };

    // Without a GameMgr the answer is false, so the money part is then taken as present.
    static bool HideMode() {
        auto* game = GameMgr::Instance();
        return game && game->IsHideMode;
    }
    // An unset id and an empty one both count as unbound; the first test also guards the
    // dereference in the second.
    static bool Bound() { return UserInfo::WXOpenid && !UserInfo::WXOpenid->empty(); }
    static std::string AmountText(CNYPage& page, int index) {
        CNYVesselItem* item = page.CNYVesselItemCollection().GetItem(index);
        // The text is used for log lines only, so a missing item becomes "?" instead of stopping
        // the trip.
        return item ? item->RedNumber() : "?";
    }
    // Taps the amount tile `index` of the list.
    static bool ChooseAmount(QuizBot& bot, CNYPage& page, int index) {
        engine::Element* list = page.element()->Find("child/Amounts/List");
        // The count must be greater than the index: index 1 needs two tiles. This check has to
        // come before GetChild below.
        if (!list || static_cast<int>(list->ChildCount()) <= index) return false;
        engine::log::Info("bot: my tab → choose {}元", AmountText(page, index));
        // The click's label counts from 1, so index 1 is reported as "amount 2".
        return bot.Click(list->GetChild(static_cast<size_t>(index)), "amount " + std::to_string(index + 1));
    }

    // Times are absolute, on the clock that Step is given. Go(next, 100, 1.5) makes the stage run
    // from 101.5 and fail as stuck after 115. A wait of 0 still leaves the next stage to the next
    // call.
    void Go(Stage next, double now, double wait) {
        stage_ = next;
        stageSince_ = now;
        nextAt_ = now + wait;
    }
    bool Abandon(QuizBot& bot) {
        // The message has to be built before stage_ is reset, or it would name stage 0 each time.
        // The result is false so that a stage can return it directly from Step.
        bot.Fail(QuizBot::kExitStalled, "my tab: could not press at " + StageName());
        stage_ = Stage::Start;
        return false;
    }
    std::string StageName() const { return std::to_string(static_cast<int>(stage_)); }

    Stage stage_ = Stage::Start;
    double stageSince_ = 0;
    double nextAt_ = 0;
    bool visited_ = false;
    bool withdrawn_ = false;
    bool toured_ = false;            // the settings' entries were taken (first visit)
    bool feedbackClosed_ = false;    // the feedback page was closed once unwritten
    bool otherAmountTried_ = false;  // the second amount was chosen and refused
    int lastPassed_ = 0;
};

}  // namespace

// The class is local to this source, so callers receive it only as a BotTrip, which they own.
std::unique_ptr<BotTrip> MakeMyTabTrip() { return std::make_unique<MyTabTrip>(); }
