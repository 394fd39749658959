// The bot on the pages a passed level opens: the level-up reward (reward, continue or close), the
// result page (next level or the double), the red packet (open, close once its close button
// shows, or straight on), the level cash popup (on to the next level after its video, or to the
// My page with its guide mask, under the result page that is still open) and the
// coin-reward page (double or close once the countdown ended). Each page's button is drawn from the seeded source
// when the page appears, pressed after a short think, and pressed again after 2 s while the page
// stays (a press that changed nothing); a video that did not pay (skipped, not ready) turns the
// next press to the page's way on without one. A page that shows no change for 30 s of game time
// (no other page, no video) ends the run with the page named.
#include "game/bot/QuizBot.h"

#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/scene/Element.h"
#include "game/quiz/LevelRedPackPage.h"
#include "game/quiz/NextLevelPage.h"
#include "game/quiz/RewardJewelPage.h"
#include "game/rewards/CashRedPage.h"
#include "game/rewards/NewManPage.h"

namespace {

constexpr double kRetrySeconds = 2.0;

engine::Element* Visible(engine::Element* e) { return e && e->ActiveInHierarchy() ? e : nullptr; }

}  // namespace

bool QuizBot::HandleResultPages(double now) {
    std::string page;
    engine::Element* root = nullptr;
    if (NewManPage::ActiveIs()) {
        page = "level-up page";
        root = NewManPage::Instance()->Child();
    } else if (CashRedPage::ActiveIs()) {
        page = "cash popup";  // over the result page: the level goes on after its video
        root = CashRedPage::Instance()->Child();
    } else if (LevelRedPackPage::ActiveIs()) {
        page = "red packet";
        root = LevelRedPackPage::Instance()->Child();
    } else if (RewardJewelPage::ActiveIs()) {
        page = "reward page";
        root = RewardJewelPage::Instance()->Child();
    } else if (NextLevelPage::ActiveIs()) {
        page = "result page";
        root = NextLevelPage::Instance()->Child();
    }
    if (page.empty()) {
        resultPage_.clear();
        return false;
    }
    lastProgress_ = now;  // these pages move on through their own timers and videos
    if (page != resultPage_) {
        resultPage_ = page;
        pageChangedAt_ = now;
        resultPressAt_ = now + random_.Range(0.6f, 1.5f);
        if (page == "result page") resultChoice_ = Choose(page, {{"double", 0.25f}, {"next", 0.75f}});
        else if (page == "red packet") resultChoice_ = Choose(page, {{"open", 0.6f}, {"close", 0.2f}, {"next", 0.2f}});
        else if (page == "cash popup") resultChoice_ = Choose(page, {{"next", 0.7f}, {"cash", 0.3f}});
        else if (page != "level-up page") resultChoice_ = Choose(page, {{"double", 0.5f}, {"close", 0.5f}});
        else if (Visible(root->Find("Card/ContinueObj"))) resultChoice_ = Choose("level-up continue", {{"continue", 0.7f}, {"close", 0.3f}});
        else resultChoice_ = Choose("level-up reward", {{"reward", 0.7f}, {"close", 0.3f}});
        engine::log::Info("bot: {} → {}", page, resultChoice_);
    }
    if (now - pageChangedAt_ >= options_.stuckSeconds) {
        Fail(kExitStuck, "the " + page + " did not change within " + std::to_string(static_cast<int>(options_.stuckSeconds)) + " s");
        return true;
    }
    if (now < resultPressAt_) return true;
    if (page == "level-up page" && NewManPage::Instance()->Claiming()) return true;  // the reward is on its way

    engine::Element* button = nullptr;
    if (page == "level-up page") {
        button = Visible(root->Find(resultChoice_ == "reward"     ? "Card/GetRewardObj"
                                    : resultChoice_ == "continue" ? "Card/ContinueObj"
                                                                  : "CloseBtn"));
    } else if (page == "result page") {
        button = Visible(root->Find(resultChoice_ == "double" ? "Card/Normal/DoubleBtn" : "Card/Normal/NextBtn"));
    } else if (page == "red packet") {
        button = Visible(root->Find(resultChoice_ == "open"    ? "Packet/OpenBtn"
                                    : resultChoice_ == "close" ? "CloseBtn"
                                                               : "Packet/NextBtn"));
    } else if (page == "cash popup") {
        button = Visible(root->Find(resultChoice_ == "cash" ? "Card/CashBtn" : "Card/NextBtn"));
    } else {
        button = Visible(root->Find(resultChoice_ == "double" ? "Card/DoubleBtn" : "CloseBtn"));
    }
    if (!button) return true;  // not there yet: the next-level button after its delay, a close button after its countdown
    Click(button, page + " " + resultChoice_);
    resultPressAt_ = now + kRetrySeconds;
    if (resultChoice_ == "double" || resultChoice_ == "open" || resultChoice_ == "reward") {
        resultChoice_ = page == "reward page" || page == "level-up page" ? "close" : "next";
    }
    return true;
}
