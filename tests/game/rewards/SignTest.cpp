// The daily sign-in: when it opens (days turn at 00:00 UTC), its seven day cards, the normal and
// the doubled claim, and the hand-on to the agreement step.
#include "tests/game/rewards/RewardsFixture.h"

#include "engine/base/Clock.h"
#include "engine/base/DateTime.h"
#include "engine/gui/Selectable.h"
#include "game/core/ConfigInfo.h"
#include "game/core/UserInfo.h"
#include "game/rewards/SignPage.h"

namespace tq_rewards_test {
namespace {

// 2025-12-22 10:40:00 UTC, on a device at UTC+8.
constexpr int64_t kStartMs = 1'766'400'000'000;
// 24 * 60 * 60 * 1000 ms; the remainder of a Unix time by this is the time since midnight UTC.
constexpr int64_t kDayMs = 86'400'000;

// Replaces the table rather than adding to it, so a test may call it again after SetUp. Row i gets
// Id i + 1 and a reward of 100 * (i + 1): seven rows pay 100 to 700.
void SetRows(int n) {
    ConfigInfo::SignConfigs.clear();
    for (int i = 0; i < n; ++i) {
        SignConfig row;
        row.Id = i + 1;
        row.Reward = 100 * (i + 1);
        ConfigInfo::SignConfigs.push_back(row);
    }
}

// The stamp is expressed in the device's zone, so the fixture's UTC+8 clock has to be in place:
// kStartMs, 10:40 UTC, reads 18:40 there.
void SetLoginStamp(int64_t ms) { UserInfo::ServerTime = engine::DateTime::FromUnixMsDeviceZone(ms); }

// Prepares the reward table, the clock and the agreement counter but leaves the page out: a test
// first sets the player, the signed days and the login stamp, then calls AddSignPage and
// broadcasts the open message.
class SignTest : public RewardsFixture {
protected:
    void SetUp() override {
        RewardsFixture::SetUp();
        SetRows(7);
        agreement_ = Count(Constant::MSG_OpenAgreementPage);
    }
    void TearDown() override {
        // The table is static and would carry over into the next test.
        ConfigInfo::SignConfigs.clear();
        RewardsFixture::TearDown();
    }
    void AddSignPage() {
        AddPage("SignPage");
        page_ = SignPage::ins;
        ASSERT_NE(page_, nullptr);
    }
    engine::Element* Find(const std::string& path) const { return page_->element()->Find(path); }

    // Declared before scopedClock_, which is built from it; members are initialised in the order
    // they are declared. The zone's offset is in minutes: 480 is UTC+8.
    std::shared_ptr<engine::ManualClock> clock_ = std::make_shared<engine::ManualClock>(kStartMs, engine::TimeZone::Fixed(480));
    engine::ScopedClock scopedClock_{clock_};
    SignPage* page_ = nullptr;
    int* agreement_ = nullptr;
};

// Numbers outside 0 to 9 give an empty string rather than failing, which the card text for a tenth
// day relies on.
TEST(SignNumerals, ZeroToNineAndNothingElse) {
    const std::pair<int, const char*> cases[] = {{0, "零"}, {1, "一"}, {2, "二"}, {3, "三"}, {4, "四"}, {5, "五"},
                                                 {6, "六"}, {7, "七"}, {8, "八"}, {9, "九"}, {10, ""}, {-1, ""}};
    for (const auto& [i, text] : cases) EXPECT_EQ(SignPage::NumberCast(i), text) << i;
}

TEST_F(SignTest, OpensWithTheSevenCardsAndTheNormalClaimAfterTwoSeconds) {
    UserInfo::PlayerID = 42;
    UserInfo::SignDayNum = 2;
    SetLoginStamp(kStartMs);
    AddSignPage();
    engine::Bus().Broadcast(Constant::MSG_OpenSignPage);
    ASSERT_TRUE(page_->IsShowing());
    EXPECT_TRUE(SignPage::IsPanelOpen()) << "the tab bar ignores its clicks meanwhile";
    Advance(0.1);
    EXPECT_TRUE(page_->DoubleBtn());
    EXPECT_FALSE(page_->CloseBtn());
    EXPECT_FALSE(page_->NormalFont());
    EXPECT_FALSE(Find("child/Bg/Close")->ActiveSelf());
    auto& days = page_->SignCollection();
    ASSERT_EQ(days.Count(), 7);
    // With two days signed, cards 0 and 1 show as taken (0), card 2 is today's (1) and the rest
    // are still to come (2). GetIndex is 1 for today's card only.
    const int states[] = {0, 0, 1, 2, 2, 2, 2};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(days.GetItem(i)->BgImage(), states[i]) << i;
        EXPECT_EQ(days.GetItem(i)->GetIndex(), i == 2 ? 1 : 0) << i;
        EXPECT_EQ(days.GetItem(i)->RewardText(), "X" + std::to_string(100 * (i + 1)));
    }
    EXPECT_EQ(days.GetItem(0)->DayText(), "第一天");
    EXPECT_EQ(days.GetItem(6)->DayText(), "第七天");
    // The checks fall at about 1.9 s and 2.1 s after opening, on either side of the two seconds.
    Advance(1.8);
    EXPECT_FALSE(page_->NormalFont());
    EXPECT_FALSE(Find("child/Bg/Normal")->ActiveSelf());
    Advance(0.2);
    EXPECT_TRUE(page_->NormalFont());
    EXPECT_TRUE(Find("child/Bg/Normal")->ActiveSelf());
    Shot("sign-in");
    EXPECT_EQ(*agreement_, 0);

    engine::Bus().Broadcast(Constant::MSG_OpenSignPage);  // a repeated login: the list is not filled twice
    EXPECT_EQ(days.Count(), 7);
}

// Card 9 asks for the numeral of 10, which is empty, so only the characters around it remain.
TEST_F(SignTest, TenRowsLeaveTheTenthDayWithoutANumeral) {
    SetRows(10);
    SetLoginStamp(kStartMs);
    AddSignPage();
    engine::Bus().Broadcast(Constant::MSG_OpenSignPage);
    ASSERT_EQ(page_->SignCollection().Count(), 10);
    EXPECT_EQ(page_->SignCollection().GetItem(9)->DayText(), "第天");
}

// One row of the opening rule. The strings are plain pointers and must outlive the test run;
// `name` also becomes part of the test's name.
struct OpenCase {
    const char* name;
    const char* lastSign;  // nullptr: never signed
    int64_t loginMs;
    int32_t signDayNum;
    bool opens;
};

class SignOpenTest : public SignTest, public ::testing::WithParamInterface<OpenCase> {};

// Midnight UTC of the test day, and one minute either side.
constexpr int64_t kMidnight = kStartMs - kStartMs % kDayMs + kDayMs;

// The page either opens and waits, or marks today as received and hands on to the agreement at
// once; a case must never do both. The setting's key ends in the player's id, so the 7 in it has
// to match PlayerID.
TEST_P(SignOpenTest, OpensOnlyWhenTodaysSignInIsOpen) {
    const OpenCase& c = GetParam();
    UserInfo::PlayerID = 7;
    UserInfo::SignDayNum = c.signDayNum;
    if (c.lastSign) engine::Settings().SetString("lastSign_7", c.lastSign);
    SetLoginStamp(c.loginMs);
    AddSignPage();
    engine::Bus().Broadcast(Constant::MSG_OpenSignPage);
    EXPECT_EQ(page_->IsShowing(), c.opens) << c.name;
    EXPECT_EQ(page_->IsTodayReceive, !c.opens) << c.name;
    EXPECT_EQ(*agreement_, c.opens ? 0 : 1) << c.name;
}

// 23:59:00 UTC on the test day. It lives at namespace scope because the cases keep only its
// c_str() pointer.
const std::string kBeforeMidnight = std::to_string(kMidnight - 60'000);
// The UTC date decides, not the time elapsed: 23:59 to 00:01 is two minutes but a new day, so the
// page opens, while 23:59:00 to 23:59:59 stays on one day and does not. Seven signed days out of
// seven rows leave nothing to claim, and an unreadable setting counts as never signed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignOpenTest,
    ::testing::Values(OpenCase{"never signed", nullptr, kStartMs, 0, true},
                      // 07:59 and 08:01 on one local day in UTC+8, but two UTC days
                      OpenCase{"23:59 then 00:01 UTC", kBeforeMidnight.c_str(), kMidnight + 60'000, 3, true},
                      OpenCase{"signed earlier today", kBeforeMidnight.c_str(), kMidnight - 1000, 3, false},
                      OpenCase{"cycle finished", nullptr, kStartMs, 7, false},
                      OpenCase{"a setting that is not a number", "soon", kStartMs, 1, true}),
    [](const ::testing::TestParamInfo<OpenCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, and the names must stay
        // unique: "23:59 then 00:01 UTC" becomes "23_59_then_00_01_UTC". The cast matters because
        // isalnum is undefined for negative char values.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Unlike a day already signed, where the page stays shut but hands on, hide mode does neither.
TEST_F(SignTest, InHideModeNothingOpensAndNothingHandsOn) {
    game_.IsHideMode = true;
    SetLoginStamp(kStartMs);
    AddSignPage();
    engine::Bus().Broadcast(Constant::MSG_OpenSignPage);
    EXPECT_FALSE(page_->IsShowing());
    EXPECT_EQ(*agreement_, 0);
}

// Claims against the real server. The login comes before the page is added, so the page works with
// the player and the server time from the login's reply.
class SignClaimTest : public SignTest {
protected:
    void SetUp() override {
        SignTest::SetUp();
        ASSERT_TRUE(Login());
        StartAds();
        AddSignPage();
        totals_ = std::make_shared<std::vector<int64_t>>();
        engine::Bus().AddListener(Constant::MSG_SetDiamondUI, [t = totals_](int64_t total) { t->push_back(total); });
    }
    std::shared_ptr<std::vector<int64_t>> totals_;
};

TEST_F(SignClaimTest, TheDoubleClaimPaysStoresTheReplysServerTimeAndHandsOnOnce) {
    // Read before the page opens, as the lower reference for the stamp checked at the end.
    const int64_t loginMs = SignPage::ServerNowMs();
    engine::Bus().Broadcast(Constant::MSG_OpenSignPage);
    ASSERT_TRUE(page_->IsShowing());
    Run(0.6);
    Click(Find("child/Bg/Double"));
    EXPECT_EQ(Events("sign-doubleClick"), 1);
    WatchVideo();
    ASSERT_TRUE(Run([&] { return !page_->IsShowing(); }, 5));
    EXPECT_EQ(Events("sign-doubleReceive"), 1);
    EXPECT_EQ(UserInfo::SignDayNum, 1);
    ASSERT_EQ(totals_->size(), 1u);
    EXPECT_GT(totals_->front(), 0);
    EXPECT_FALSE(SignPage::IsPanelOpen());
    EXPECT_EQ(*agreement_, 1);
    // The stamp is the login's plus the real time since: the video alone took 15 s.
    const int64_t stored = std::stoll(engine::Settings().GetString(SettingKeys::LastSign(UserInfo::PlayerID), "0"));
    // With a login at T the stamp must lie between T + 15,000 and T + 60,000. A copy of the
    // login's own time would fail the lower bound, and so would a missing setting, which reads as
    // 0.
    EXPECT_GE(stored, loginMs + 15'000);
    EXPECT_LE(stored, loginMs + 60'000);
}

TEST_F(SignClaimTest, ARefusedSignInShowsTheCloseButtonWhichHandsOn) {
    // Signed already today on another device: this one has no record of it.
    bool signedElsewhere = false;
    // Sent straight through the request layer, past the page, so the server records the sign-in
    // while the device stores no stamp. That is why the page still opens below.
    HttpHandler::ReceiveSignReward(0, 1, [&](const nlohmann::json&) { signedElsewhere = true; });
    ASSERT_TRUE(Run([&] { return signedElsewhere; }, 5));
    engine::Bus().Broadcast(Constant::MSG_OpenSignPage);
    ASSERT_TRUE(page_->IsShowing());
    // The normal claim appears only after two seconds. It plays a full-screen video, hence the
    // other overlay kind below.
    Advance(2.1);
    Click(Find("child/Bg/Normal"));
    WatchVideo(engine::native::ads::OverlayKind::FullVideo);
    ASSERT_TRUE(Run([&] { return page_->CloseBtn(); }, 5)) << "the refusal";
    Run(0.1);
    // The receive event is logged once the video is over, even though the server then refuses the
    // claim.
    EXPECT_EQ(Events("sign-ordinaryReceive"), 1);
    EXPECT_TRUE(page_->IsShowing());
    EXPECT_EQ(tips_->Shown(), "今天已经签到过了，明天再来吧");
    // A refusal must not be stored as a sign-in, and the hand-on waits until the player presses
    // close.
    EXPECT_EQ(engine::Settings().GetString(SettingKeys::LastSign(UserInfo::PlayerID), ""), "") << "no setting written";
    EXPECT_EQ(*agreement_, 0);
    Click(Find("child/Bg/Close"));
    EXPECT_FALSE(page_->IsShowing());
    EXPECT_FALSE(SignPage::IsPanelOpen());
    EXPECT_EQ(*agreement_, 1);
}

// The extra second gives a claim sent by mistake time to show up as an event, a closed panel or a
// hand-on.
TEST_F(SignClaimTest, AnUnfinishedVideoKeepsThePanelOpen) {
    engine::Bus().Broadcast(Constant::MSG_OpenSignPage);
    Run(0.6);
    Click(Find("child/Bg/Double"));
    SkipVideo();
    Run(1);
    EXPECT_TRUE(page_->IsShowing());
    EXPECT_TRUE(SignPage::IsPanelOpen());
    EXPECT_EQ(Events("sign-doubleReceive"), 0);
    EXPECT_EQ(*agreement_, 0);
}

}  // namespace
}  // namespace tq_rewards_test
