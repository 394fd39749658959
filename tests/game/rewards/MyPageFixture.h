#pragma once
// The My page from its scene file with three amounts and the countdown over, for the tests of
// the withdraw button.
#include "tests/game/rewards/CashAmounts.h"
#include "tests/game/rewards/RewardsFixture.h"

#include "game/rewards/CNYPage.h"

#include <initializer_list>

namespace tq_rewards_test {

class MyPageFixture : public RewardsFixture {
protected:
    // The page shown, with the other pages it opens (`pages`) in the scene before it, and
    // `countdown` seconds left on the withdraw button.
    void OpenMyPage(std::initializer_list<const char*> pages = {}, int countdown = 0) {
        engine::Settings().SetInt(CNYPage::kLastTimeKey, countdown);
        SetAmounts(3);
        for (const char* p : pages) AddPage(p);
        AddPage("CNYPage");
        page_ = CNYPage::Instance();
        ASSERT_NE(page_, nullptr);
        CNYPage::Active(CNYPageData{});
        app_.Step(1.0 / 60);
    }
    void TearDown() override {
        ConfigInfo::CashConfigs.clear();
        RewardsFixture::TearDown();
    }
    int Posts() const { return log_.Count("请求url /game/redWithdraw"); }

    CNYPage* page_ = nullptr;
};

}  // namespace tq_rewards_test
