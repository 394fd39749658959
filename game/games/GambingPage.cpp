/*
 * Switches the entertainment screen between its main page and sub-page, and works out the seconds
 * to the next draw for the lottery countdown. Show always lands on the main page, whichever page
 * was open before.
 */
#include "game/games/GambingPage.h"

#include "engine/base/DateTime.h"
#include "engine/base/Log.h"
#include "engine/gui/Image.h"  // sprite lists in scene files
#include "game/games/GamblingMainPage.h"
#include "game/games/GamblingSubPage.h"

#include <cmath>

const engine::meta::TypeInfo& GambingPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<GambingPage, engine::Component>("GambingPage")
                                 .Field("MainPage_", &GambingPage::MainPage_)
                                 .Field("SubPage", &GambingPage::SubPage)
                                 .Field("CardSprites", &GambingPage::CardSprites)
                                 .Method("Show", &GambingPage::Show)
                                 .Method("Hide", &GambingPage::Hide);
    return type;
}

void GambingPage::Show() {
    element()->SetActive(true);
    if (SubPage) SubPage->element()->SetActive(false);
    if (MainPage_) MainPage_->element()->SetActive(true);
}

// Only the two child pages are switched off; this component's own element stays active.
void GambingPage::Hide() {
    if (MainPage_) MainPage_->element()->SetActive(false);
    if (SubPage) SubPage->element()->SetActive(false);
}

int32_t GambingPage::CalcLotteryCountSec(const std::vector<int32_t>& timeList) {
    if (timeList.size() < 3) {
        engine::log::Error("draw time needs hour, minute and second, got {} values", timeList.size());
        return 0;
    }
    const engine::DateTime now = engine::DateTime::Now();
    engine::DateTime target = now.Date().AddHours(timeList[0]).AddMinutes(timeList[1]).AddSeconds(timeList[2]);
    // A time already reached today, even exactly now, moves to tomorrow: for 20:00:02, 19:00:00
    // gives 3602 seconds and 21:00:00 gives 82802.
    if (!(target > now)) target = target.AddDays(1);
    // Rounding down turns a remainder under one second into 0, which takes the warning path below.
    const auto left = static_cast<int32_t>(std::floor((target - now).TotalSeconds()));
    if (left <= 0) {
        engine::log::Warning("出现问题 开奖剩余时间小于0 {}", left);
        return 0;
    }
    return left;
}
