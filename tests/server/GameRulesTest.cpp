// Rules of the later pages: feedback text, the withdrawal's answer, the activity payout and the
// scratch-card renewal.
#include "TestServer.h"

using namespace tq_test;

TEST_F(ServerFixture, FeedbackRefusesBlankAndMalformedText) {
    Player p = NewPlayer("feedback-rules");
    struct Case {
        const char* name;
        std::string text;
        const char* msg;
    };
    // Blank covers ASCII white space as well as U+3000 (E3 80 80). Of the malformed rows, FF and
    // FE never occur in UTF-8, C0 AF is a two-byte form of "/", ED A0 80 encodes the surrogate
    // U+D800, and E5 A5 is a three-byte character without its last byte.
    const std::vector<Case> cases = {
        {"empty", "", "反馈内容不能为空"},
        {"spaces and breaks", " \t\r\n ", "反馈内容不能为空"},
        {"ideographic spaces", "\xE3\x80\x80\xE3\x80\x80", "反馈内容不能为空"},
        {"stray bytes", "\xFF\xFE", "反馈内容包含无法识别的字符，请修改后再提交"},
        {"overlong slash", "a\xC0\xAF", "反馈内容包含无法识别的字符，请修改后再提交"},
        {"surrogate", "\xED\xA0\x80", "反馈内容包含无法识别的字符，请修改后再提交"},
        {"cut character", "好\xE5\xA5", "反馈内容包含无法识别的字符，请修改后再提交"},
    };
    for (const auto& c : cases) {
        json r = Post("/game/userQuestion", {{"context", c.text}}, &p);
        EXPECT_EQ(r["ret"], 400) << c.name;
        EXPECT_EQ(r["msg"], c.msg) << c.name;
    }
    // Outer spaces and a four-byte character are accepted, so the checks above must not refuse
    // either.
    EXPECT_EQ(Post("/game/userQuestion", {{"context", " 好听的歌 😀 "}}, &p)["ret"], 200);
}

TEST_F(ServerFixture, WithdrawalAnswersTheBalanceAndTheCashCount) {
    Player p = NewPlayer("withdraw-answer");
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "wx-answer"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/receiveRedPacketPoint", {}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/receiveRedPacketPointDouble", {}, &p)["ret"], 200);
    json r = Post("/game/redWithdraw", {{"redId", "1"}}, &p);
    ASSERT_EQ(r["ret"], 200) << r.dump();
    EXPECT_EQ(r["data"]["diamondTotal"], 3000);
    EXPECT_EQ(r["data"]["redNum"], 1);
    // The answer's diamondTotal has to agree with the balance read separately after the
    // withdrawal.
    EXPECT_EQ(Balance(p), 3000);
}

TEST_F(ServerFixture, ADueActivityIsPaidBeforeANewSignUpReplacesIt) {
    Player p = NewPlayer("activity-due");
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "wx-activity"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/update", {{"activityAmount", "1"}}, &p)["ret"], 200);
    // Three days pass without a login, so the second sign-up meets a first one that is already
    // due. Overwriting it unpaid would leave redNum at 0 below.
    clock_.Advance(3 * kDayMs);
    // No login in between: the next sign-up comes first.
    ASSERT_EQ(Post("/game/update", {{"activityAmount", "2"}}, &p)["ret"], 200);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["redNum"], 1) << "the first sign-up was paid";
    EXPECT_EQ(p.login["activityAmount"], 2);
    json history = Post("/game/redHistory", {{"code", p.code}}, &p);
    // One row shows that the first sign-up was paid once and the second is still pending. The
    // sign-up for "1" is listed as 100.
    ASSERT_EQ(history["data"].size(), 1u);
    EXPECT_EQ(history["data"][0]["amount"], 100);
    // The second sign-up falls due a day later, and this time the login is what pays it.
    clock_.Advance(kDayMs);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["redNum"], 2) << "and the second one on its later day";
}

TEST_F(ServerFixture, AScratchRenewalKeepsTheOpenCard) {
    Player p = NewPlayer("scratch-renewal");
    // A fresh batch may be renewed at once; a card opened before it is still paid.
    json card = Post("/game/beforeGuaGuaLe", {}, &p);
    ASSERT_EQ(card["ret"], 200);
    // The prize is kept because closing the card has to send the same amount back as "gold".
    const std::int64_t value = card["data"]["value"];
    ASSERT_EQ(Post("/game/update", {{"guaguale", "1"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/beforeGuaGuaLe", {}, &p)["data"]["value"], value) << "the same card, the same prize";
    json closed = Post("/game/afterGuaGuaLe", {{"gold", std::to_string(value)}}, &p);
    EXPECT_EQ(closed["ret"], 200) << closed.dump();
    EXPECT_EQ(Balance(p), value);

    // After the refresh time, with a card open again.
    json next = Post("/game/beforeGuaGuaLe", {}, &p);
    ASSERT_EQ(next["ret"], 200);
    // The renewal above started the refresh time, so another one straight after it is refused.
    EXPECT_EQ(Post("/game/update", {{"guaguale", "1"}}, &p)["ret"], 409) << "not due yet";
    // 1800 * 1000 ms is 30 minutes, enough for the next renewal to be due.
    clock_.Advance(1800 * 1000LL);
    ASSERT_EQ(Post("/game/update", {{"guaguale", "1"}}, &p)["ret"], 200);
    // This value was answered before the renewal and must still be the one that is paid.
    const std::int64_t second = next["data"]["value"];
    EXPECT_EQ(Post("/game/afterGuaGuaLe", {{"gold", std::to_string(second)}}, &p)["ret"], 200);
    EXPECT_EQ(Balance(p), value + second);
    EXPECT_EQ(Post("/game/afterGuaGuaLe", {{"gold", std::to_string(second)}}, &p)["ret"], 409) << "closed once";
}
