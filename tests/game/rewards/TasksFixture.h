#pragma once
// The task tab's pages (missions, cash missions, the reward popup) from their scene files against
// a real server whose rule clock the test steps, so levels can be passed without waiting.
#include "tests/game/rewards/RewardsFixture.h"

#include "game/core/ConfigInfo.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "server/Game.h"

#include <fstream>
#include <sstream>

namespace tq_rewards_test {

inline CashTask Task(int id, int goal, float reward) {
    CashTask t;
    t.Id = id;
    t.Goal = goal;
    t.Reward = reward;
    return t;
}

class TasksFixture : public RewardsFixture {
protected:
    static constexpr int64_t kServerStart = 1'767'000'000'000;  // 2025-12-29 09:20 UTC

    void SetUp() override {
        RewardsFixture::SetUp();
        StopServer();
        StartServer(0, &serverClock_);
        // The shipped tables, as the client would have read them.
        std::ifstream in(std::string(TQ_CONTENT_DIR) + "/config/config.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        ASSERT_TRUE(ConfigInfo::SetStaticConfig(text.str(), &error)) << error;
        ASSERT_TRUE(Login());
    }

    // Reports `n` won levels (the server's clock moves 2 s before each), then logs in again so
    // the player state is the server's.
    void PassLevels(int n) {
        for (int i = 0; i < n; ++i) {
            serverClock_.Advance(2000);
            bool done = false;
            HttpHandler::LevelSync(true, UserInfo::NowLevel, false, [&](const nlohmann::json&) { done = true; });
            ASSERT_TRUE(RunUntil([&] { return done; })) << "level " << UserInfo::NowLevel;
            ++UserInfo::NowLevel;
        }
        ASSERT_TRUE(Login());
    }

    // Binds a WeChat account through the request the game sends.
    void BindWeChat(const std::string& code) {
        bool done = false;
        HttpHandler::WXBingding(code, [&](const nlohmann::json&) { done = true; });
        ASSERT_TRUE(RunUntil([&] { return done; }));
        ASSERT_TRUE(Login());  // the login reply carries the bound account, as in the game
        ASSERT_TRUE(UserInfo::WXOpenid.has_value());
    }

    int64_t ServerBalance() { return server_->GetGame().BalanceAndLedger(UserInfo::PlayerID).first; }
    int64_t LedgerSum() { return server_->GetGame().BalanceAndLedger(UserInfo::PlayerID).second; }
    int Posts(const std::string& path) const { return log_.Count("请求url " + path); }

    // Listens to MSG_SetDiamondUI; the last total it carried.
    int64_t* LastTotal() {
        auto total = std::make_shared<int64_t>(-1);
        totals_.push_back(total);
        engine::Bus().AddListenerOf<int64_t>(Constant::MSG_SetDiamondUI, [total](int64_t t) { *total = t; });
        return total.get();
    }

    server::ManualClock serverClock_{kServerStart};
    std::vector<std::shared_ptr<int64_t>> totals_;
};

}  // namespace tq_rewards_test
