// The two history pages reading the server's records (times shown in UTC+8 whatever the device
// zone, today's coins as the last 24 hours, bad records skipped), and the withdraw button against
// a real server: paid once through a lost reply, a refusal that moves nothing, the WeChat
// binding's withdrawal count.
#include "tests/game/rewards/MyPageFixture.h"
#include "tests/integration/DroppingRelay.h"

#include "engine/base/Clock.h"
#include "engine/native/Bridge.h"
#include "engine/native/StandIns.h"
#include "game/core/DataUtil.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/rewards/CNYListPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/WalletPage.h"
#include "server/Game.h"

namespace tq_rewards_test {
namespace {

using nlohmann::json;

// 2026-03-10 04:00 UTC, 12:00 in Beijing; the device sits in New York (UTC-4 that day).
constexpr int64_t kNowMs = 1773115200000;
// The product is worked out in int as 3,600,000, which fits, and the offsets taken from kNowMs are
// then 64-bit.
constexpr int64_t kHourMs = 3600 * 1000;

// Puts both history pages under a hand-driven clock. The records in the tests are placed relative
// to kNowMs, so an age such as 23 or 25 hours is exact and does not depend on when the test runs.
class HistoryTest : public RewardsFixture {
protected:
    void SetUp() override {
        RewardsFixture::SetUp();
        // The clock is installed before the pages are added, so they are already created under the
        // fixed time. New York is 12 hours behind Beijing on that day, so a page that used the
        // device zone would show 00:00 where the tests expect 12:00.
        clock_ = std::make_shared<engine::ManualClock>(kNowMs, *engine::TimeZone::Named("America/New_York"));
        use_ = std::make_unique<engine::ScopedClock>(clock_);
        AddPage("CNYListPage");
        AddPage("WalletPage");
        list_ = CNYListPage::Instance();
        wallet_ = WalletPage::Instance();
        ASSERT_NE(list_, nullptr);
        ASSERT_NE(wallet_, nullptr);
    }
    void TearDown() override {
        // The clock override ends before the base teardown, the reverse of the order in SetUp.
        use_.reset();
        RewardsFixture::TearDown();
    }
    // Shared with the ScopedClock, so a test can still change the zone through this pointer while
    // the clock is in use.
    std::shared_ptr<engine::ManualClock> clock_;
    std::unique_ptr<engine::ScopedClock> use_;
    CNYListPage* list_ = nullptr;
    WalletPage* wallet_ = nullptr;
};

// The first record checks the usual case: 30 fen is 0.30 yuan, and 90 minutes after 12:00 is
// 13:30. The second uses a creation time of 0, which must count as a real time and not as a
// missing one: the epoch plus 8 hours reads 1970-01-01 08:00. ReadJson of this page takes text,
// hence the dump.
TEST_F(HistoryTest, WithdrawalsShowFenAsYuanAndBeijingTimes) {
    list_->ReadJson(json::array({{{"amount", 30}, {"createTime", kNowMs}, {"dealWithTime", kNowMs + 90 * 60 * 1000}},
                                 {{"amount", 12345}, {"createTime", 0}, {"dealWithTime", 1}}})
                        .dump());
    auto& rows = list_->CNYListCollection();
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_EQ(rows.GetItem(0)->Number(), "0.30");
    EXPECT_EQ(rows.GetItem(0)->DateTime1(), "2026-03-10 12:00");
    EXPECT_EQ(rows.GetItem(0)->DateTime2(), "2026-03-10 13:30");
    EXPECT_EQ(rows.GetItem(1)->Number(), "123.45");
    EXPECT_EQ(rows.GetItem(1)->DateTime1(), "1970-01-01 08:00");
    EXPECT_FALSE(list_->EmptyActive());
}

TEST_F(HistoryTest, BadWithdrawalRecordsAreSkippedAndNonListsChangeNothing) {
    // Gives the page one good row, 0.30, for the cases to keep or replace.
    list_->ReadJson(json::array({{{"amount", 30}, {"createTime", kNowMs}, {"dealWithTime", kNowMs}}}).dump());
    struct Case {
        const char* what;
        std::string text;
        int rows;
        const char* firstNumber;
    };
    // The order matters. The first three inputs must leave the 0.30 row in place, and that
    // includes a valid but empty list. The last input replaces the row, so a case placed after it
    // would start from 0.80. Of its four records only the one with amount 80 has the three keys
    // with numbers in them.
    const Case cases[] = {
        {"not a list", json{{"amount", 50}}.dump(), 1, "0.30"},
        {"not JSON", "{oops", 1, "0.30"},
        {"an empty list", "[]", 1, "0.30"},
        {"missing and mistyped keys", json::array({{{"amount", 70}}, {{"amount", "70"}, {"createTime", 1}, {"dealWithTime", 1}}, 7,
                                                   {{"amount", 80}, {"createTime", 1}, {"dealWithTime", 2}}}).dump(), 1, "0.80"},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so the count checked after the loop belongs to the last case
        // alone: the record without times, the one with a text amount, and the bare 7.
        log_.Clear();
        list_->ReadJson(c.text);
        EXPECT_EQ(list_->CNYListCollection().Count(), c.rows) << c.what;
        EXPECT_EQ(list_->CNYListCollection().GetItem(0)->Number(), c.firstNumber) << c.what;
    }
    EXPECT_EQ(log_.Count("withdrawal history: record"), 3) << "each skipped record is logged";
}

// The window is counted back from the present moment, so it has no midnight in it and the zone
// cannot move a record in or out. Of the three records, 3000 and 200 lie within 24 hours and give
// 3200. The total is the balance without today's coins: 10000 - 3200 = 6800.
TEST_F(HistoryTest, CoinsOfTheLast24HoursAreTodaysWhateverTheDeviceZone) {
    UserInfo::DiamondCnt = 10000;
    struct Case {
        const char* zone;
    };
    for (const char* zone : {"America/New_York", "Europe/London", "Asia/Shanghai", "Pacific/Auckland"}) {
        clock_->SetZone(*engine::TimeZone::Named(zone));
        // The records go in oldest first and must come out newest first. Each round reads the same
        // three again and still expects 3 rows, so a read replaces the earlier rows and does not
        // add to them.
        wallet_->ReadJson(json::array({
            {{"name", "闯关奖励"}, {"diamond", 100}, {"rewardTime", kNowMs - 25 * kHourMs}},
            {{"name", "新人红包"}, {"diamond", 3000}, {"rewardTime", kNowMs - 23 * kHourMs}},
            {{"name", "签到奖励"}, {"diamond", 200}, {"rewardTime", kNowMs - 1000}},
        }));
        EXPECT_EQ(wallet_->TodayJewel_Text(), "3200") << zone << ": 23 h counts, 25 h does not";
        EXPECT_EQ(wallet_->TotalJewel_Text(), "6800") << zone;
        auto& rows = wallet_->WalletItemCollection();
        ASSERT_EQ(rows.Count(), 3) << zone;
        EXPECT_EQ(rows.GetItem(0)->Title(), "签到奖励") << zone << ": newest first";
        // One second before noon is 11:59:59, and the seconds are cut off, not rounded up to
        // 12:00.
        EXPECT_EQ(rows.GetItem(0)->Date(), "2026-03-10 11:59") << zone;
        EXPECT_EQ(rows.GetItem(0)->Number(), "200");
        EXPECT_EQ(rows.GetItem(2)->Date(), "2026-03-09 11:00") << zone;
    }
}

TEST_F(HistoryTest, BadCoinRecordsAreSkippedAndNonListsChangeNothing) {
    UserInfo::DiamondCnt = 500;
    wallet_->ReadJson(json::array({{{"name", "闯关奖励"}, {"diamond", 100}, {"rewardTime", kNowMs}}}));
    ASSERT_EQ(wallet_->TodayJewel_Text(), "100");
    log_.Clear();
    wallet_->ReadJson(json{{"name", "x"}});
    // A JSON string whose text is two brackets, not a list. This page takes parsed JSON, so the
    // text must not be parsed a second time.
    wallet_->ReadJson(json("[]"));
    EXPECT_EQ(wallet_->WalletItemCollection().Count(), 1);
    EXPECT_EQ(wallet_->TodayJewel_Text(), "100") << "a reply that is not a list changes nothing";
    // Three records are dropped for a missing or mistyped key, while an unknown extra key does no
    // harm. The surviving record replaces the old row, so today's coins fall from 100 to 7 and the
    // rest is 500 - 7 = 493.
    wallet_->ReadJson(json::array({
        {{"name", "a"}, {"diamond", 5}},                                       // two keys only
        {{"name", 3}, {"diamond", 5}, {"rewardTime", kNowMs}},                 // mistyped name
        {{"name", "b"}, {"diamond", "5"}, {"rewardTime", kNowMs}},             // mistyped amount
        {{"name", "c"}, {"diamond", 7}, {"rewardTime", kNowMs}, {"extra", 1}}  // whole
    }));
    // The log was cleared before the two replies that were not lists, so this count also shows
    // that they logged no record as skipped.
    EXPECT_EQ(log_.Count("coin history: record"), 3);
    ASSERT_EQ(wallet_->WalletItemCollection().Count(), 1);
    EXPECT_EQ(wallet_->WalletItemCollection().GetItem(0)->Title(), "c");
    EXPECT_EQ(wallet_->TodayJewel_Text(), "7");
    EXPECT_EQ(wallet_->TotalJewel_Text(), "493");
}

// ---- against the server --------------------------------------------------------------------

class ServerWithdrawTest : public MyPageFixture {
protected:
    // The relay stands between the game and the server so that a test can lose replies on purpose.
    // Its address must be set before Login, or the login would go past it. For that reason the
    // steps are spelled out here.
    void SetUp() override {
        RewardsFixture::SetUp();
        relay_ = std::make_unique<tq_integration::DroppingRelay>(port_);
        Configuration::UseServer(relay_->Url());
        ASSERT_TRUE(Login());
        OpenMyPage({"CNYListPage", "WalletPage", "FloatPage"});
    }
    void TearDown() override {
        MyPageFixture::TearDown();
        // The relay goes last, so requests still open while the pages are taken down have an
        // endpoint to talk to.
        relay_.reset();
    }
    // A signed post answered with success; its data.
    json Post(const std::string& path, FieldDic fields) {
        json got;
        bool done = false;
        // Both outcomes set done, so a refusal fails the test at once and ends the wait early; the
        // caller then gets a null json.
        HttpHandler::PostRequest(path, std::move(fields), [&](const json& d) { got = d, done = true; },
                                 HttpHandler::RefusalCallback([&](const std::string& msg) { ADD_FAILURE() << path << ": " << msg, done = true; }));
        // EXPECT is needed here because the fatal ASSERT macros return without a value and so do
        // not compile in a function that returns json.
        EXPECT_TRUE(RunUntil([&] { return done; })) << path;
        return got;
    }
    // Bound to WeChat and rich enough for the first amount, on the server and on screen.
    void BindAndEarn() {
        // Post talks to the server directly and not through the page, so the device's own copies,
        // WXOpenid and DiamondCnt, are set by hand to match. The first amount costs 3000 coins,
        // which is the least the server must have given.
        Post("/wxBind", {{"jsCode", "wx-" + Utils::GetDeviceMD5()}});
        UserInfo::WXOpenid = "o-bound";
        UserInfo::DiamondCnt = DataUtil::ToInt64(Post("/game/receiveRedPacketPoint", {})["diamondTotal"], 0);
        ASSERT_GE(UserInfo::DiamondCnt, 3000);
    }
    // True means that no withdrawal is in flight any more, whether it was paid or refused, so
    // callers must look at the toast and the balances to tell which. False means the wait ran out.
    bool Withdraw() {
        page_->ToCNY_Btn_Fun();
        return RunUntil([&] { return !page_->WithdrawInFlight(); });
    }
    std::unique_ptr<tq_integration::DroppingRelay> relay_;
};

// The first press moves the coins, the withdrawal count and the mark on the first amount together.
// The second press gets past the device because of the inflated coin count, so the refusal has to
// come from the server.
TEST_F(ServerWithdrawTest, PaysOnceAndTheSecondPressIsRefusedByTheServer) {
    BindAndEarn();
    const int64_t before = UserInfo::DiamondCnt;
    ASSERT_TRUE(Withdraw());
    EXPECT_EQ(tips_->Shown(), "提现成功，请在微信查看");
    EXPECT_EQ(UserInfo::DiamondCnt, before - 3000);
    EXPECT_EQ(UserInfo::RedNum, 1);
    EXPECT_TRUE(page_->CNYVesselItemCollection().GetItem(0)->IsGetted);
    Advance(4);
    UserInfo::DiamondCnt = 1'000'000;  // the device believes it is rich; the server decides
    ASSERT_TRUE(Withdraw());
    EXPECT_EQ(tips_->Shown(), "新人专享金额只能提现一次");
    EXPECT_EQ(UserInfo::RedNum, 1) << "a refusal moves nothing";
    // Both presses were posted, which shows that the second was not stopped on the device.
    EXPECT_EQ(Posts(), 2);
}

TEST_F(ServerWithdrawTest, AReplyLostAfterThePaymentIsRetriedAndPaidOnce) {
    BindAndEarn();
    const int64_t before = UserInfo::DiamondCnt;
    // Dropping starts after BindAndEarn, whose own requests need their replies. From here the
    // server may carry out the withdrawal while the game hears nothing of it.
    relay_->SetDropping(true);
    page_->ToCNY_Btn_Fun();
    ASSERT_TRUE(RunUntil([&] { return FloatPage::Inst && FloatPage::Inst->IsShowing(); }));
    EXPECT_EQ(FloatPage::Inst->ContentText(), "无法连接服务器，请检查网络");
    EXPECT_TRUE(page_->WithdrawInFlight()) << "the press stays taken until an answer comes";
    page_->ToCNY_Btn_Fun();  // a press meanwhile posts nothing
    // A lower bound, because the test does not fix how many attempts are made before the window
    // appears.
    EXPECT_GE(relay_->Dropped(), 1);
    // The relay must let replies through before the retry is pressed, or the resend would be lost
    // as well.
    relay_->SetDropping(false);
    FloatPage::Inst->Enter_Fun();
    ASSERT_TRUE(RunUntil([&] { return !page_->WithdrawInFlight(); }));
    EXPECT_EQ(tips_->Shown(), "提现成功，请在微信查看") << "the resend gets the stored answer, not a refusal";
    EXPECT_EQ(UserInfo::DiamondCnt, before - 3000) << "paid once";
    EXPECT_EQ(UserInfo::RedNum, 1);
}

// The toast depends on the two counts being different, not on the server's being higher: here it
// shows when a local 1 meets the server's 0. In both cases the local count ends as the server's.
TEST_F(ServerWithdrawTest, BindingReplyReportsAChangedWithdrawalCountOnly) {
    struct Case {
        const char* what;
        int32_t localRedNum;
        bool toast;
    };
    const Case cases[] = {{"unchanged", 0, false}, {"changed", 1, true}};
    auto* sdk = engine::Element::Create("SDKMgr")->AddComponent<SDKMgr>();
    pages_.push_back(sdk->element());
    int* succeeded = Count(Constant::MSG_WithdrawalSecceed);
    for (const Case& c : cases) {
        *succeeded = 0;
        Advance(4);
        UserInfo::RedNum = c.localRedNum;  // the server's count is 0
        sdk->WXLoginCallBack("wx-this-player");  // the same account each time
        ASSERT_TRUE(RunUntil([&] { return log_.Count("微信绑定") > 0; })) << c.what;
        // Without this the next round would find the old line in the log and stop waiting before
        // its own reply had come.
        log_.Clear();
        EXPECT_EQ(tips_->Shown(), c.toast ? "提现成功，请在微信查看" : "") << c.what;
        EXPECT_EQ(*succeeded, c.toast ? 1 : 0) << c.what;
        EXPECT_EQ(UserInfo::RedNum, 0) << c.what;
    }
}

// Two fresh devices are two WeChat accounts: the stand-in derives each device's code from its id,
// so the second device binds its own account, and binding the first one's is refused.
TEST_F(ServerWithdrawTest, TwoFreshDevicesBindTwoAccounts) {
    engine::native::Bridge bridge(app_);
    // Plays one device's WeChat login and returns the code it was given. The class name is
    // registered and released within the call, so the second device can use the same name.
    auto codeOf = [&](const std::string& device) {
        engine::native::LoginStandIn wx{bridge, {"Device", "OnCode", "", 0, 1, device}};
        wx.Register("com.example.auth.Device");
        bridge.CallStatic("com.example.auth.Device", "Init", bridge.GetStatic(engine::native::Bridge::kPlayerClass,
                                                                            engine::native::Bridge::kCurrentActivity));
        bridge.CallStatic("com.example.auth.Device", "Login");
        bridge.UnregisterClass("com.example.auth.Device");
        return wx.LastCode();
    };
    const std::string first = codeOf(Utils::DeviceIdentifier());
    const std::string second = codeOf("0000000000000000aaaaaaaaaaaaaaaa");
    ASSERT_FALSE(first.empty());
    // If the two codes were equal, the refusal and the second binding checked below could not both
    // happen.
    ASSERT_NE(first, second);
    EXPECT_TRUE(Post("/wxBind", {{"jsCode", first}}).is_object());
    // The second device logs in as a new player.
    const int64_t firstPlayer = UserInfo::PlayerID;
    // The first player's id is put aside before the login, so that the request is not made in that
    // player's name.
    UserInfo::PlayerID = -1;
    json player;
    bool done = false;
    HttpHandler::PostRequest("/login", {{"channel", "unknow"}, {"channelId", "001"}, {"code", "second-device-code"}},
                             [&](const json& d) { player = d, done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    UserInfo::PlayerID = DataUtil::ToInt64(player["playerId"], -1);
    ASSERT_NE(UserInfo::PlayerID, firstPlayer) << "a new player";
    std::string refusal;
    // The flag is still true from the login, so without the reset the next wait would end at once.
    // If the binding were wrongly accepted, the refusal text would stay empty and the comparison
    // below would fail.
    done = false;
    HttpHandler::PostRequest("/wxBind", {{"jsCode", first}}, [&](const json&) { done = true; },
                             HttpHandler::RefusalCallback([&](const std::string& msg) { refusal = msg, done = true; }));
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(refusal, "该微信已绑定其他账号") << "the first device's account is taken";
    EXPECT_TRUE(Post("/wxBind", {{"jsCode", second}}).is_object()) << "the second device binds its own";
}

// A fresh install: the button counts down from 15:00 while the player stays on My; once it is on,
// the first withdrawal lowers the coins by 3000 on both sides and the ledger still sums to the
// balance.
class FreshWithdrawTest : public MyPageFixture {
protected:
    // No relay here: the game talks straight to the server. The page opens with the whole
    // countdown still to run.
    void SetUp() override {
        RewardsFixture::SetUp();
        ASSERT_TRUE(Login());
        OpenMyPage({}, CNYPage::kCountdownSeconds);
    }
};

TEST_F(FreshWithdrawTest, After900SecondsOnMyTheFirstAmountIsPaid) {
    EXPECT_EQ(page_->CnybtnText(), "15:00 后 ");
    EXPECT_FALSE(page_->CNYBtnInteractable());
    // 899 of the 900 seconds leave one, and below a minute the text has no minutes part: 01, not
    // 00:01.
    for (int s = 0; s < 899; ++s) app_.Step(1.0);
    EXPECT_EQ(page_->CnybtnText(), "01 后 ");
    EXPECT_FALSE(page_->CNYBtnInteractable());
    app_.Step(1.0);
    // The last second has run out in the step before; the button is looked at one short frame
    // later.
    app_.Step(1.0 / 60);
    ASSERT_TRUE(page_->CNYBtnInteractable());
    // The fallback of -1 tells a stored 0 from a key that was not written.
    EXPECT_EQ(engine::Settings().GetInt(CNYPage::kLastTimeKey, -1), 0);
    // Bound and paid the novice packets, as the server sees it.
    bool done = false;
    HttpHandler::PostRequest("/wxBind", {{"jsCode", "wx-fresh"}}, [&](const json&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    done = false;
    HttpHandler::PostRequest("/game/receiveRedPacketPoint", {}, [&](const json& d) {
        UserInfo::DiamondCnt = DataUtil::ToInt64(d["diamondTotal"], 0);
        done = true;
    });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    UserInfo::WXOpenid = "o-bound";
    const int64_t before = UserInfo::DiamondCnt;
    // The device and the server must start from the same balance, or taking 3000 from it could not
    // be checked on both sides with one number.
    ASSERT_EQ(server_->GetGame().BalanceAndLedger(UserInfo::PlayerID).first, before);
    page_->ToCNY_Btn_Fun();
    ASSERT_TRUE(RunUntil([&] { return !page_->WithdrawInFlight(); }));
    EXPECT_EQ(tips_->Shown(), "提现成功，请在微信查看");
    EXPECT_EQ(UserInfo::DiamondCnt, before - 3000);
    // The first value is the stored balance and the second the sum of the ledger. They agree only
    // if the withdrawal was also booked as an entry of -3000.
    const auto [balance, ledger] = server_->GetGame().BalanceAndLedger(UserInfo::PlayerID);
    EXPECT_EQ(balance, before - 3000);
    EXPECT_EQ(ledger, balance);
    EXPECT_EQ(page_->CNYNumber->text(), Utils::ToCNY(before - 3000));
}

}  // namespace
}  // namespace tq_rewards_test
