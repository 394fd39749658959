// The roulette page and the cash-out activity page, built in code, on the games fixture (stepped
// frames, set clock and zone, seeded random source) with the two paths of their own.
#include "tests/game/games/GamesFixture.h"
#include "tests/game/games/GamesPage.h"
#include "engine/audio/AudioMixer.h"
#include "engine/base/App.h"
#include "engine/base/Clock.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Random.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/games/AmountPage.h"
#include "game/games/RoulettePage.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/TipsPage.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/SimpleRotate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

using nlohmann::json;

// 2026-03-02 10:00:00 China time.
using tq_games_test::kStartMs;
// Clock and server times in these tests are in milliseconds, so a minute is 60,000 and a day
// 86,400,000; int64_t keeps sums with a Unix time in range.
constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// The games fixture (clock, zone, fake server, dialogs) with the two pages of the quiz screen.
class RouletteAmountTest : public tq_games_test::GamesFixture {
protected:
    // Both handlers answer from the fields that Reply and Refuse set. An empty refuse_ means
    // success and any other text turns down both routes alike, so a test that refuses a spin would
    // refuse a sign-up too.
    void AddRoutes() override {
        Route("/game/lottery", [this](const httplib::Request&) {
            // The count goes up before the refusal is looked at, so spins_ tells how many requests
            // arrived, not how many succeeded.
            ++spins_;
            std::lock_guard lock(mutex_);
            return refuse_.empty() ? Ok(lotteryReply_) : Refused(refuse_);
        });
        Route("/game/update", [this](const httplib::Request& req) {
            ++updates_;
            std::lock_guard lock(mutex_);
            // A request without the parameter stores an empty text, so a sign-up that forgets its
            // amount fails the later comparison with "1" instead of keeping an older value.
            lastAmount_ = req.has_param("activityAmount") ? req.get_param_value("activityAmount") : "";
            return refuse_.empty() ? Ok(json::object()) : Refused(refuse_);
        });
    }
    // The base fixture comes first because the config, the listeners and the pages build on it.
    // Both config tables are made anew for each test, so a test may edit its copy, as the
    // empty-list and no-shards tests do.
    void SetUp() override {
        GamesFixture::SetUp();
        engine::SharedRandom().Seed(17);
        auto lottery = std::make_shared<LotteryConfig>();
        lottery->Need_Phone_Shard = 10;
        lottery->Lottery_Count = 20;
        // The second number of a row is the prize type: 1 shards, 2 coins, 3 a cash packet. Ids
        // stop at 3 although the wheel has more slots, which leaves id 6 for the test of a slot
        // without a row.
        lottery->Items = {{1, 2, "100金币", 100}, {2, 1, "手机碎片", 1}, {3, 3, "1元红包", 1}};
        ConfigInfo::LotteryConfig = lottery;
        auto amounts = std::make_shared<AmountConfig>();
        // Each row is an amount and the days it makes a player wait after the activity before it.
        // The 0 of the last row is there for the rule that a wait of none counts as one day.
        amounts->Items = {{1, 1}, {2, 2}, {5, 0}};
        ConfigInfo::AmountConfig = amounts;
        game_.IsHideMode = true;  // videos pay at once unless a test says otherwise
        // The listeners capture this test object, so their handles are kept and given back in
        // TearDown.
        listeners_.push_back(engine::Bus().AddListener(Constant::MSG_SetFxActive, [this](bool v) { fx_.push_back(v); }));
        listeners_.push_back(engine::Bus().AddListener(UIBase::UpdateUIKeyOf("MainPage"), [this] { ++mainRefreshed_; }));
        BuildRoulette();
        BuildAmount();
        app_.Step(1.0 / 60);
    }

    void TearDown() override {
        // The message bus is global and outlives the test. A listener left on it would write to
        // fx_ or mainRefreshed_ of a destroyed object at the next message.
        for (auto& l : listeners_) engine::Bus().RemoveListener(l);
        GamesFixture::TearDown();
    }

    // Sets the data of the next lottery answers; it stays in force until the next call, not for
    // one request alone. The lock is needed because the route handler reads the same field.
    void Reply(json data) {
        std::lock_guard lock(mutex_);
        lotteryReply_ = std::move(data);
    }
    void Refuse(std::string msg) {
        std::lock_guard lock(mutex_);
        refuse_ = std::move(msg);
    }

    void BuildRoulette() { roulette_ = tq_games_test::BuildRoulettePage(); }
    void BuildAmount() { amount_ = tq_games_test::BuildAmountPage(); }

    void ShowRoulette() {
        RoulettePage::Active();
        app_.Step(1.0 / 60);
    }
    // Presses spin and waits for the wheel to start turning.
    void SpinTo(int32_t id, int64_t num, int32_t count) {
        // The answer has to be in place before the press, since in hide mode the press sends its
        // request without waiting for a video. With hide mode off this helper would run into its
        // time limit.
        Reply({{"lotteryId", id}, {"num", num}, {"count", count}});
        roulette_->GetBtn();
        ASSERT_TRUE(RunUntil([&] { return roulette_->Spinning(); })) << "no spin to " << id;
    }
    // The spin lasts Secondes; the extra 0.2 s leaves room for the frames in which the end is
    // noticed and the prize shown.
    void FinishSpin() { Advance(roulette_->Secondes + 0.2); }

    RoulettePage* roulette_ = nullptr;
    AmountPage* amount_ = nullptr;
    std::vector<engine::ListenerHandle> listeners_;
    std::vector<int64_t>& diamonds_ = diamondShown_;  // the coin display's updates
    std::vector<bool> fx_;
    int mainRefreshed_ = 0;

    json lotteryReply_ = json::object();  // under mutex_
    std::string refuse_;                  // under mutex_
    std::string lastAmount_;              // under mutex_
    // Atomic because the handlers raise the counters before they take mutex_, while the test body
    // reads them without it.
    std::atomic<int> spins_{0};
    std::atomic<int> updates_{0};
};

// ---- the roulette ----

TEST_F(RouletteAmountTest, ShowingFillsShardsAndCountsAndHidingRefreshesTheQuizPage) {
    UserInfo::PhoneShard = 4;
    UserInfo::LastLotteryCount = 3;
    ShowRoulette();
    // Four shards of the ten needed give the text 4/10 and a bar of 0.4; three spins used of
    // twenty leave 17.
    EXPECT_EQ(roulette_->TextProc(), "4/10");
    EXPECT_FLOAT_EQ(roulette_->Progress->Value(), 0.4f);
    EXPECT_EQ(roulette_->EndRouletteTimes(), "17");
    EXPECT_TRUE(roulette_->ADFree->ActiveSelf());
    EXPECT_FALSE(roulette_->Free->ActiveSelf());
    // Showing the page sends one false and hiding it one true, so the whole list is compared: a
    // doubled message would fail as well as a missing one.
    EXPECT_EQ(fx_, (std::vector<bool>{false}));
    RoulettePage::Disable();
    app_.Step(1.0 / 60);
    EXPECT_EQ(fx_, (std::vector<bool>{false, true}));
    EXPECT_EQ(mainRefreshed_, 1);
}

// With nothing needed the share would be 0 / 0, which is not a number in floating point; the page
// has to show a full bar instead.
TEST_F(RouletteAmountTest, NoShardsNeededShowsAFullBar) {
    ConfigInfo::LotteryConfig->Need_Phone_Shard = 0;
    ShowRoulette();
    EXPECT_FLOAT_EQ(roulette_->Progress->Value(), 1.f);
}

TEST_F(RouletteAmountTest, CountNineteenAllowsOneMoreSpinThenTheBudgetIsUsed) {
    UserInfo::LastLotteryCount = 19;
    ShowRoulette();
    SpinTo(2, 1, 20);
    FinishSpin();
    EXPECT_EQ(UserInfo::LastLotteryCount, 20);
    EXPECT_EQ(roulette_->EndRouletteTimes(), "0");
    // The budget is used up, so this press must end in the toast before any request: spins_ stays
    // at 1 from the spin above.
    roulette_->GetBtn();
    Settle();
    EXPECT_EQ(tips_->Shown(), "今日抽奖次数用完");
    EXPECT_EQ(spins_.load(), 1);
}

TEST_F(RouletteAmountTest, CoinsRiseWhenTheSpinEnds) {
    ShowRoulette();
    SpinTo(1, 100, 1);
    // The prize is known and its text set as soon as the answer arrives, but the coin display and
    // the prize panel hold back, or they would give the result away while the wheel still turns.
    EXPECT_TRUE(diamonds_.empty()) << "the coin display waits for the wheel";
    EXPECT_EQ(roulette_->GettedContent(), "金币  x100");
    EXPECT_FALSE(roulette_->Getted->ActiveSelf());
    FinishSpin();
    // The player starts with 1000 coins, so a prize of 100 makes a single display update to 1100.
    EXPECT_EQ(diamonds_, (std::vector<int64_t>{1100}));
    EXPECT_TRUE(roulette_->Getted->ActiveSelf());
    EXPECT_FALSE(roulette_->rotate->Enabled());
    // Slot 1 stands at 0 degrees and the spin adds three full turns downwards, so the wheel rests
    // at -1080. The angle is not folded back into one turn.
    EXPECT_NEAR(roulette_->Roulette->Rotation(), 0.f - 360.f * 3, 0.01f);
}

TEST_F(RouletteAmountTest, PrizeTextsByType) {
    struct Case {
        int32_t id;
        int64_t num;
        const char* text;
        int32_t imageIndex;
    };
    ShowRoulette();
    int count = 0;
    // The image index is the row's type less one: coins are type 2 and show image 1, shards type 1
    // and image 0, cash type 3 and image 2. The running count goes up with each spin as the
    // server's would.
    for (Case c : {Case{1, 100, "金币  x100", 1}, Case{2, 1, "手机碎片  x1", 0}, Case{3, 1, "现金红包1元", 2}}) {
        SpinTo(c.id, c.num, ++count);
        FinishSpin();
        EXPECT_EQ(roulette_->GettedContent(), c.text) << "prize " << c.id;
        EXPECT_EQ(roulette_->ShowImageIndex(), c.imageIndex) << "prize " << c.id;
    }
    EXPECT_EQ(UserInfo::PhoneShard, 1);
    EXPECT_EQ(roulette_->TextProc(), "1/10");
}

// The first spin leaves a known text behind, so that the second one, whose id 6 has no row, can be
// seen not to touch it.
TEST_F(RouletteAmountTest, AnIdWithoutARowSpinsKeepsTheTextAndSetsIndexMinusOne) {
    ShowRoulette();
    SpinTo(1, 100, 1);
    FinishSpin();
    SpinTo(6, 50, 2);
    FinishSpin();
    EXPECT_EQ(roulette_->GettedContent(), "金币  x100");
    EXPECT_EQ(roulette_->ShowImageIndex(), -1);
    // Slots are 45 degrees apart, so id 6 rests at (6 - 1) * 45 = 225 less three turns, -855. The
    // wheel goes by the id alone and needs no row.
    EXPECT_NEAR(roulette_->Roulette->Rotation(), 225.f - 360.f * 3, 0.01f);
    // Still 1000 + 100 from the first spin: the 50 sent with the unknown id is not added.
    EXPECT_EQ(UserInfo::DiamondCnt, 1100);
}

TEST_F(RouletteAmountTest, AnIdBeyondTheWheelSpinsWholeTurns) {
    ShowRoulette();
    // An odd starting angle shows the rule: id 12 has no slot, so the wheel makes its three turns
    // and comes to rest where it stood, at 90 - 1080 = -990.
    roulette_->Roulette->SetRotation(90);
    SpinTo(12, 100, 1);
    FinishSpin();
    EXPECT_NEAR(roulette_->Roulette->Rotation(), 90.f - 360.f * 3, 0.01f);
}

TEST_F(RouletteAmountTest, SpinTurnsOnFromWhereTheWheelStandsAndTicksEveryThirtyDegrees) {
    ShowRoulette();
    roulette_->Roulette->SetRotation(100);
    SpinTo(3, 1, 1);
    // 100 and -260 degrees look the same on screen; the start is moved down by one whole turn so
    // that the fall to the target is continuous. The tolerance of 30 allows for one tick in the
    // first frames.
    EXPECT_NEAR(roulette_->CurrAngle, 100.f - 360.f, 30.f) << "no jump to a mirrored angle";
    Advance(0.05);
    float last = roulette_->Roulette->Rotation();
    EXPECT_NEAR(last, 100.f - 360.f, 90.f) << "the first step stays near where the wheel stood";
    int ticks = 0;
    // CurrAngle is the angle of the last tick, not of the wheel: it stays put until the wheel has
    // gone TickAngle further, so a change of it marks a tick.
    float tickedAt = roulette_->CurrAngle;
    while (roulette_->Spinning()) {
        Advance(0.05);
        const float now = roulette_->Roulette->Rotation();
        EXPECT_LE(now, last + 0.01f) << "the wheel only turns one way";
        last = now;
        if (roulette_->CurrAngle != tickedAt) {
            EXPECT_GE(std::fabs(roulette_->CurrAngle - tickedAt), RoulettePage::TickAngle);
            tickedAt = roulette_->CurrAngle;
            ++ticks;
        }
    }
    // Two ticks can fall between two looks 0.05 s apart and then count as one, so the loop can
    // count too few but not too many; ten is a lower bound.
    EXPECT_GE(ticks, 10);
}

// The peak of the next `seconds` the mixer plays.
float Peak(engine::AudioMixer& mixer, double seconds) {
    // Render counts in frames while the buffer holds one float for each channel of a frame, hence
    // the multiplication here and the division below. Each call uses up the stretch it renders,
    // which lets the chime test throw sound away by calling it and dropping the result.
    std::vector<float> out(static_cast<size_t>(seconds * engine::AudioMixer::kSampleRate) * engine::AudioMixer::kChannels);
    mixer.Render(out.data(), static_cast<int>(out.size() / engine::AudioMixer::kChannels));
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST_F(RouletteAmountTest, TheTicksAndThePrizeChimeReachTheMixer) {
    auto mixer = engine::AudioMixer::Create();
    ShowRoulette();
    EXPECT_EQ(Peak(*mixer, 0.1), 0.f);
    SpinTo(1, 100, 1);
    Advance(0.3);
    EXPECT_GT(Peak(*mixer, 0.05), 0.05f) << "the ticks while the wheel turns";
    while (roulette_->Spinning()) Advance(0.05);
    Peak(*mixer, 0.1);  // whatever tick was still ringing
    EXPECT_GT(Peak(*mixer, 0.2), 0.05f) << "the chime after the wheel stopped";
    Advance(2);
    Peak(*mixer, 1.0);
    EXPECT_EQ(Peak(*mixer, 0.1), 0.f) << "and then silence";
}

TEST_F(RouletteAmountTest, PressWhileSpinningToastsAndStartsNoVideo) {
    ShowRoulette();
    SpinTo(1, 100, 1);
    roulette_->GetBtn();
    Settle();
    EXPECT_EQ(tips_->Shown(), "请等待之前的抽奖结束");
    EXPECT_EQ(spins_.load(), 1) << "hide mode pays a video at once: a second request would show";
}

// The two presses come with no frame between them, so the second meets a request whose answer
// cannot have been handled yet. The flag, not the turning wheel, has to stop it.
TEST_F(RouletteAmountTest, SpinSendsNothingWhileItsRequestIsInFlight) {
    ShowRoulette();
    Reply({{"lotteryId", 1}, {"num", 100}, {"count", 1}});
    roulette_->GetBtn();
    roulette_->GetBtn();
    EXPECT_TRUE(roulette_->RequestInFlight());
    Settle();
    EXPECT_EQ(spins_.load(), 1);
}

TEST_F(RouletteAmountTest, RefusedSpinToastsItsMsgAndNothingSpins) {
    UserInfo::LastLotteryCount = 5;
    ShowRoulette();
    Refuse("今日抽奖次数用完");
    roulette_->GetBtn();
    ASSERT_TRUE(RunUntil([&] { return tips_->Shown() == "今日抽奖次数用完"; }));
    Settle();
    EXPECT_FALSE(roulette_->Spinning());
    // A refusal must leave the count and the coins as they were and clear the in-flight flag, or
    // the button would stay dead after one failed try.
    EXPECT_EQ(UserInfo::LastLotteryCount, 5);
    EXPECT_EQ(UserInfo::DiamondCnt, 1000);
    EXPECT_FALSE(roulette_->RequestInFlight());
}

TEST_F(RouletteAmountTest, OutsideHideModeEverySpinWaitsForTheVideo) {
    game_.IsHideMode = false;
    ShowRoulette();
    Reply({{"lotteryId", 1}, {"num", 100}, {"count", 1}});
    roulette_->GetBtn();
    Settle();
    EXPECT_EQ(spins_.load(), 0) << "no request before a verified video";
}

TEST_F(RouletteAmountTest, AddressNeverClaims) {
    // 99 is far beyond the ten shards needed, and the toast still says that the set is not
    // complete: the button answers the same whatever the count.
    UserInfo::PhoneShard = 99;
    ShowRoulette();
    roulette_->Address();
    EXPECT_EQ(tips_->Shown(), "尚未集齐手机碎片");
}

// ---- the cash-out activity ----

void SignedUp(int32_t amount, int64_t agoMs, int64_t nowMs) {
    // Puts a sign-up agoMs before the given time into the player's global data. The caller passes
    // the test clock's time, since the page measures the age of the sign-up against that clock.
    UserInfo::ActivityAmount = amount;
    UserInfo::ActivityDate = engine::DateTime::FromUnixMsDeviceZone(nowMs - agoMs);
}

TEST_F(RouletteAmountTest, AnEmptyListOffersZero) {
    ConfigInfo::AmountConfig->Items.clear();
    AmountPage::Active();
    EXPECT_EQ(amount_->activityAmount, 0);
    EXPECT_EQ(amount_->ActivityNumber(), "0");
    EXPECT_EQ(amount_->Msg(), AmountPage::Fill(AmountPage::JoinMsg, "0"));
}

TEST_F(RouletteAmountTest, ActivityStatesOverTime) {
    struct Case {
        int32_t amount;
        int64_t ago;
        const char* endText;
        const char* msgDays;  // the preview's day count, or nullptr
        // -1 stands for no activity to join, which holds both while a sign-up runs and while the
        // next activity is still being waited for.
        int32_t offered;      // activityAmount
        bool timeActive;
    };
    // Worked through for amount 1: for 24 hours it counts as signed up, then the next amount, 2,
    // waits its two days. One day after the sign-up the text says 2 days, after two days it says
    // 1, and after three the amount 2 is offered. The first row lies on the previous calendar day,
    // so it is the elapsed time that counts, not the date.
    const Case cases[] = {
        {1, 23 * kHour + 59 * kMinute, "报名成功", nullptr, -1, true},
        {1, kDay, "1元活动已结束", "2", -1, false},      // the next one waits two days
        {1, 2 * kDay, "1元活动已结束", "1", -1, false},
        {1, 3 * kDay, "", nullptr, 2, true},              // the next one is open
        {2, kDay, "2元活动已结束", "1", -1, false},      // Need_Day 0 counts as one
        {2, 2 * kDay, "", nullptr, 5, true},
        {5, kDay + kHour, "5元活动已结束", "1", -1, false},  // wraps to the first
        {7, kDay, "", nullptr, 1, true},                  // no such activity: the first is offered
    };
    for (const Case& c : cases) {
        SignedUp(c.amount, c.ago, clock_->UtcNowMs());
        amount_->UpdateUI();
        SCOPED_TRACE(std::to_string(c.amount) + " signed up " + std::to_string(c.ago / kMinute) + " min ago");
        EXPECT_EQ(amount_->EndTextValue(), c.endText);
        EXPECT_EQ(amount_->activityAmount, c.offered);
        EXPECT_EQ(amount_->TimeActive(), c.timeActive);
        if (c.msgDays) {
            // Only the day count is searched for, so the rest of the message may be reworded
            // without touching this test.
            EXPECT_NE(amount_->Msg().find(std::string(c.msgDays) + "天后"), std::string::npos) << amount_->Msg();
        }
    }
}

TEST_F(RouletteAmountTest, SignUpSendsTheAmountOnceAndShowsSuccess) {
    AmountPage::Active();
    ASSERT_EQ(amount_->activityAmount, 1);
    EXPECT_EQ(amount_->CurrActivityState(),
              "报<size=10> </size>名<size=10> </size>参<size=10> </size>与<size=10> </size>活<size=10> </size>动");
    amount_->JoinActivity();
    amount_->JoinActivity();
    EXPECT_TRUE(amount_->JoinInFlight());
    ASSERT_TRUE(RunUntil([&] { return !amount_->JoinInFlight(); }));
    EXPECT_EQ(updates_.load(), 1);
    {
        // lastAmount_ is written by the route handler, so it is read under the same lock.
        std::lock_guard lock(mutex_);
        EXPECT_EQ(lastAmount_, "1");
    }
    EXPECT_EQ(UserInfo::ActivityAmount, 1);
    EXPECT_EQ(amount_->EndTextValue(), "报名成功");
    EXPECT_EQ(amount_->Msg(), AmountPage::Fill(AmountPage::CashExchangeMsg, "1"));
    amount_->JoinActivity();  // signed up: nothing
    Settle();
    EXPECT_EQ(updates_.load(), 1);
}

TEST_F(RouletteAmountTest, RefusedSignUpToastsAndKeepsTheOffer) {
    AmountPage::Active();
    Refuse("当前没有可报名的活动");
    amount_->JoinActivity();
    ASSERT_TRUE(RunUntil([&] { return tips_->Shown() == "当前没有可报名的活动"; }));
    Settle();
    EXPECT_EQ(UserInfo::ActivityAmount, 0);
    // After a refusal the amount stays on offer and the flag is down, so the player can press
    // again at once.
    EXPECT_EQ(amount_->activityAmount, 1);
    EXPECT_FALSE(amount_->JoinInFlight());
}

TEST_F(RouletteAmountTest, CountdownToMidnight) {
    // 23:59:30 China time on 2026-03-02.
    clock_->SetUtcNowMs(kStartMs + 13 * kHour + 59 * kMinute + 30'000);
    amount_->UpdateTime();
    EXPECT_EQ(amount_->CutDownTime(), "00:00:30");
    Advance(10);
    EXPECT_EQ(amount_->CutDownTime(), "00:00:20") << "the routine ticks every second";
}

}  // namespace
