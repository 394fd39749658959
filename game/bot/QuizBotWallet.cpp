// The bot's trip to the My tab: it presses My like a player, binds WeChat with the withdraw
// button, looks into both histories and the settings panel and closes them, withdraws the first
// amount once the button is on, and goes back with the song tab. In hide mode the cover takes the
// money part of the page, so the trip only opens and closes the settings.
#include "game/bot/BotTrip.h"

#include "engine/base/Log.h"
#include "engine/scene/Element.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/rewards/CNYListPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/TipsPage.h"
#include "game/rewards/WalletPage.h"
#include "game/ui/BottomCtrl.h"

namespace {

class MyTabTrip : public BotTrip {
public:
    std::string Name() const override { return "my tab"; }

    bool Due(QuizBot& bot) override {
        if (bot.Passed() < 1 || !BottomCtrl::Inst || !CNYPage::Instance()) return false;
        if (!visited_) return true;
        // Back once more when the withdrawal was not possible yet and now is.
        return !withdrawn_ && !HideMode() && CNYPage::Instance()->CNYBtnInteractable() && bot.Passed() > lastPassed_;
    }

    bool Step(QuizBot& bot, double now) override {
        CNYPage* page = CNYPage::Instance();
        if (!page || !BottomCtrl::Inst) {
            bot.Fail(QuizBot::kExitStalled, "the My page or the tab bar is missing");
            return false;
        }
        if (now < nextAt_) return true;
        if (stage_ != Stage::Start && now - stageSince_ > 15) {
            bot.Fail(QuizBot::kExitStalled, "my tab: stuck at " + StageName());
            stage_ = Stage::Start;
            return false;
        }
        engine::Element* root = page->element();
        auto press = [&](const std::string& path, const std::string& what) {
            engine::Element* e = root->Find("child/" + path);
            if (!e || !bot.Click(e, what)) return false;
            bot.Progress(now);
            return true;
        };
        switch (stage_) {
            case Stage::Start:
                visited_ = true;
                lastPassed_ = bot.Passed();
                engine::log::Info("bot: my tab → press 我的");
                if (!bot.Click(BottomCtrl::Inst->element()->Find("Tabs/My"), "the My tab")) return Abandon(bot);
                Go(Stage::Shown, now, 1.0);
                return true;
            case Stage::Shown:
                if (!CNYPage::ActiveIs()) return true;
                engine::log::Info("bot: my tab → open 设置");
                if (!press("SetBtn", "the settings button")) return Abandon(bot);
                Go(Stage::Settings, now, 1.0);
                return true;
            case Stage::Settings:
                if (!page->SetPanelActive()) return true;
                engine::log::Info("bot: my tab → {} → close 设置", page->VersionText());
                if (!press("SetPanel/Card/Close", "the settings' close button")) return Abandon(bot);
                if (HideMode()) {
                    Go(Stage::Back, now, 1.0);
                } else {
                    Go(Stage::Bind, now, 1.0);
                }
                return true;
            case Stage::Bind:
                if (page->SetPanelActive()) return true;
                if (Bound() || !page->CNYBtnInteractable()) {
                    Go(Stage::CashHistory, now, 0.2);
                    return true;
                }
                engine::log::Info("bot: my tab → 立即提现 (binds WeChat)");
                if (!press("Amounts/Withdraw", "the withdraw button")) return Abandon(bot);
                Go(Stage::Binding, now, 0.5);
                return true;
            case Stage::Binding:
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
            case Stage::Withdraw:
                if (WalletPage::ActiveIs()) return true;
                if (withdrawn_ || !Bound() || !page->CNYBtnInteractable() || UserInfo::RedNum > 0) {
                    if (!page->CNYBtnInteractable()) engine::log::Info("bot: my tab → withdraw button still counting down ({})", page->CnybtnText());
                    withdrawn_ = withdrawn_ || UserInfo::RedNum > 0;
                    Go(Stage::Back, now, 0.2);
                    return true;
                }
                engine::log::Info("bot: my tab → 立即提现");
                if (!press("Amounts/Withdraw", "the withdraw button")) return Abandon(bot);
                Go(Stage::Withdrawing, now, 0.3);
                return true;
            case Stage::Withdrawing:
                if (page->WithdrawInFlight()) return true;
                if (auto* tips = TipsPage::Instance()) engine::log::Info("bot: my tab → {}", tips->Shown());
                withdrawn_ = true;
                Go(Stage::Back, now, 1.5);
                return true;
            case Stage::Back:
                engine::log::Info("bot: my tab → press 猜歌");
                if (!bot.Click(BottomCtrl::Inst->element()->Find("Tabs/Song"), "the song tab")) return Abandon(bot);
                Go(Stage::Returning, now, 0.5);
                return true;
            case Stage::Returning:
                if (CNYPage::ActiveIs() || BottomCtrl::NowPage != PageEnum::Song) return true;
                engine::log::Info("bot: my tab → back on the quiz");
                stage_ = Stage::Start;
                return false;
        }
        return false;
    }

private:
    enum class Stage {
        Start, Shown, Settings, Bind, Binding, CashHistory, CashHistoryOpen, CoinHistory, CoinHistoryOpen,
        Withdraw, Withdrawing, Back, Returning
    };

    static bool HideMode() {
        auto* game = GameMgr::Instance();
        return game && game->IsHideMode;
    }
    static bool Bound() { return UserInfo::WXOpenid && !UserInfo::WXOpenid->empty(); }

    void Go(Stage next, double now, double wait) {
        stage_ = next;
        stageSince_ = now;
        nextAt_ = now + wait;
    }
    bool Abandon(QuizBot& bot) {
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
    int lastPassed_ = 0;
};

}  // namespace

std::unique_ptr<BotTrip> MakeMyTabTrip() { return std::make_unique<MyTabTrip>(); }
