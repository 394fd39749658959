/*
 * Shows a reward with a delayed way out and an optional doubling. Active stores the text and opens
 * the page, OnUIShowBefor fills it in and starts the countdown, and the timer's end swaps the
 * countdown for the close button. Closing and a successful double both go through HidenUI, and
 * OnUIHiden then takes down the ad, the timer and the text. The text and DoubleCallBack are
 * static, so they belong to the class and not to one page.
 */
#include "game/quiz/RewardJewelPage.h"

#include "engine/base/Log.h"
#include "engine/gui/Text.h"
#include "game/ads/AdMgr.h"
#include "game/audio/AudioMgr.h"
#include "game/quiz/DoubleRewardCtrl.h"
#include "game/widgets/TextSet.h"

#include <cmath>

std::string RewardJewelPage::Contetnt;
RewardJewelPage::CallBackDelegate RewardJewelPage::DoubleCallBack;

const engine::meta::TypeInfo& RewardJewelPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<RewardJewelPage, UIRoot<RewardJewelPage, int32_t>>("RewardJewelPage")
                                 .Field("number", &RewardJewelPage::number)
                                 .Field("GetNumberText", &RewardJewelPage::GetNumberText)
                                 .Field("DoubleBtn", &RewardJewelPage::DoubleBtn)
                                 .Field("CloseBtn", &RewardJewelPage::CloseBtn)
                                 .Field("CountDownText", &RewardJewelPage::CountDownText)
                                 .Method("DoubleClick", &RewardJewelPage::DoubleClick)
                                 .Method("CloseBtn_Fun", &RewardJewelPage::CloseBtn_Fun);
    return type;
}

void RewardJewelPage::Awake() {
    UIRoot<RewardJewelPage, int32_t>::Awake();
    if (engine::Element* c = Child()) c->SetActive(false);
}

void RewardJewelPage::OnDestroy() {
    countDown_.Cancel();
    UIRoot<RewardJewelPage, int32_t>::OnDestroy();
}

void RewardJewelPage::Active(const std::string& content, int32_t param) {
    // Stored before the page opens, because OnUIShowBefor reads it to choose between text and
    // number.
    Contetnt = content;
    UIRoot<RewardJewelPage, int32_t>::Active(param);
}

void RewardJewelPage::OnUIShowBefor(int32_t param) {
    if (DoubleBtn) DoubleBtn->SetActive(true);
    number = param;
    if (GetNumberText) {
        if (!Contetnt.empty()) GetNumberText->SetTextValue(Contetnt);
        else GetNumberText->SetText(TextSet::Arg{int64_t{param}});
    }
    if (auto* ads = AdMgr::Instance()) ads->ShowExpressFeedAd(0.55f);
    if (CountDownText) {
        CountDownText->element()->SetActive(true);
        CountDownText->SetText("3s");
    }
    if (CloseBtn) CloseBtn->SetActive(false);
    // Ends a countdown left from an earlier showing, which would otherwise bring up the close
    // button too soon.
    countDown_.Cancel();
    engine::TimerOptions options;
    options.owner = this;
    options.onTick = [this](double elapsed) {
        // Rounding up keeps each number on screen for a full second: after 0.4 s, 2.6 is left and
        // shows "3s"; after 1.2 s, 1.8 is left and shows "2s".
        if (CountDownText) CountDownText->SetText(std::to_string(static_cast<int>(std::ceil(kCloseDelay - elapsed))) + "s");
    };
    countDown_ = engine::StartTimer(
        kCloseDelay,
        [this] {
            if (CloseBtn) CloseBtn->SetActive(true);
            if (CountDownText) CountDownText->element()->SetActive(false);
        },
        std::move(options));
}

void RewardJewelPage::OnUIShow(int32_t) {
    if (auto* audio = AudioMgr::Instance()) audio->PlayRewardSound();
}

void RewardJewelPage::OnUIHiden() {
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
    countDown_.Cancel();
    // Cleared so that the text of this showing does not carry over to the next.
    Contetnt.clear();
}

void RewardJewelPage::CloseBtn_Fun() { HidenUI(); }

void RewardJewelPage::DoubleClick() {
    engine::log::Info("双倍点击");
    auto* ads = AdMgr::Instance();
    if (!ads) {
        engine::log::Error("no ad service: the reward page's double cannot be asked for");
        return;
    }
    ads->DoubleReward([this] {
        // A local copy, so the banner gets the same amount even if the callback changes `number`.
        const int32_t amount = number;
        if (DoubleCallBack) DoubleCallBack(amount, true);
        // The banner kind is 2 for a reward shown as text and 1 for a plain number. This has to
        // come before HidenUI, because OnUIHiden clears the text that decides it.
        DoubleRewardCtrl::ShowBanner(Contetnt.empty() ? 1 : 2, amount, true);
        HidenUI();
    });
}
