// The quiz page around the quiz: lives and their restore timer, coins, the red-packet bar, the
// wrong-answer aid, the add-lives tip, the switches of hide mode and the button actions.
#include "game/quiz/MainPage.h"

#include "engine/base/Log.h"
#include "engine/gui/Image.h"
#include "engine/store/SettingsStore.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/quiz/RunTipPage.h"
#include "game/rewards/TipsPage.h"

#include <cmath>

// ---------------------------------------------------------------- coins

void MainPage::SetDiamond(int64_t total) {
    // The total replaces the old one, it is not added to it. Both texts are rebuilt even when the
    // number is unchanged, so a call with the current total simply refreshes the page.
    if (total != UserInfo::DiamondCnt) UserInfo::DiamondCnt = total;
    // Without a game manager the ratio falls back to 10000.
    auto texts = GameMgr::CalcMoney(UserInfo::DiamondCnt, GameMgr::Instance() ? GameMgr::Instance()->DiamondRatio : 10000.0f);
    SetDiamondCount(texts.first);
    SetMoneyCount(texts.second);
}

// ---------------------------------------------------------------- lives

void MainPage::ReduceBlood() {
    // At zero nothing is taken and the timer is left alone, so the count cannot go negative here;
    // the display is still refreshed. Losing another life while a restore period runs does not
    // restart that period.
    if (UserInfo::NowBlood > 0) {
        UserInfo::NowBlood -= 1;
        CheckAddHpTimer(false);
    }
    SetBloodNum(UserInfo::NowBlood);
}

// Serves both the restore timer (one life) and the video (three lives). The gain is cut at the
// cap: with Max 5, 4 + 3 gives 5. A count already at or above Max is neither lowered nor sent to
// the server.
void MainPage::AddBlood(int32_t cnt) {
    const auto& hp = ConfigInfo::HpConfig;
    if (!hp) {
        engine::log::Error("AddBlood({}): no life configuration yet; lives stay {}", cnt, UserInfo::NowBlood);
    } else if (UserInfo::NowBlood < hp->Max) {
        UserInfo::NowBlood = std::min(UserInfo::NowBlood + cnt, hp->Max);
        // Has to follow the new count: reaching the cap is what stops the timer and clears its
        // text.
        CheckAddHpTimer(false);
        HttpHandler::UpdateHp();
    }
    SetBloodNum(UserInfo::NowBlood);
}

// Minutes are neither padded nor split into hours: 65 gives "1:05" and 3600 gives "60:00".
// Negative input reads "0:00", which covers a tick that comes after the period's end.
std::string MainPage::FormatRestore(int32_t seconds) {
    if (seconds < 0) seconds = 0;
    const int32_t s = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

// Brings the restore timer in line with the current lives, so it can be called after any change of
// them: full lives cancel it, a running period is kept, and otherwise a new one-shot period
// starts.
void MainPage::CheckAddHpTimer(bool isInit) {
    const auto& hp = ConfigInfo::HpConfig;
    if (!hp) {
        engine::log::Error("no life configuration; the restore timer does not run");
        return;
    }
    // Lives at or above the cap count as full (a server may hand out more than the cap).
    if (UserInfo::NowBlood >= hp->Max) {
        CheckTimer.Cancel();
        CheckTimer = {};
        SetAddBloodTime("");
        return;
    }
    double duration = hp->RestoreTime;
    // The first period is only what is left until AddHpTime by the server's clock; later ones last
    // the full RestoreTime.
    if (isInit) duration = std::floor((UserInfo::AddHpTime - UserInfo::ServerTime).TotalSeconds());
    if (CheckTimer.Active()) return;  // the running period goes on
    if (duration < 0) duration = 0;   // already due: fires at the next frame
    // Rounded up, so the text does not reach "0:00" early: 0.2 s left still reads "0:01".
    SetAddBloodTime(FormatRestore(static_cast<int32_t>(std::ceil(duration))));
    CheckTimer = engine::StartTimer(
        duration,
        [this] {
            // Cleared first, so that CheckAddHpTimer does not take the ending period for a running
            // one. While lives stay below the cap AddBlood already starts the next period, and the
            // call after it returns at the Active() check.
            CheckTimer = {};
            AddBlood(1);
            CheckAddHpTimer(false);
        },
        {.repeat = false, .owner = this, .onTick = [this, duration](double elapsed) {
             SetAddBloodTime(FormatRestore(static_cast<int32_t>(std::ceil(duration - elapsed))));
         }});
}

// ---------------------------------------------------------------- add-lives tip

void MainPage::AddTipActive(bool active) {
    // A tween left from an earlier call would keep writing the scale against the new state.
    addHpTween_.Kill();
    SetAddHpTipActive(active);
    if (!AddHpBg) return;
    if (!active) {
        // Zero is also where the next opening starts, as the tween grows from the current scale.
        AddHpBg->SetLocalScale({0, 0, 0});
        return;
    }
    engine::Element* bg = AddHpBg;
    addHpTween_ = engine::TweenVector3(bg->LocalScale(), {1, 1, 1}, 0.2, [bg](engine::Vector3 s) { bg->SetLocalScale(s); }, this);
}

void MainPage::AddHpTipSeeAdOnclick() {
    AddTipActive(false);
    auto* ads = AdMgr::Instance();
    if (!ads) {
        engine::log::Error("no ad manager; the lives video cannot be shown");
        return;
    }
    // The video's callback runs later, when the page may be gone, so the flag is tested before the
    // page is touched. The lives go through AddBlood and therefore stop at the cap.
    ads->AddHpAD([this, alive = alive_] {
        if (*alive) AddBlood(3);
    });
}

void MainPage::CloseAddHpTip() { AddTipActive(false); }

// ---------------------------------------------------------------- wrong-answer aid

bool MainPage::AidUsable() const {
    // While the cards are hidden or a pick is being judged the aid would spend a use for nothing.
    return AnswerBtnActive() && !settling_ && !waitingForServer_;
}

void MainPage::RemoveWrongOnclick() {
    if (!AidUsable()) {
        engine::log::Info("wrong-answer aid ignored: no open answers");
        return;
    }
    // Tested before the remaining uses, so a player who already had the aid this round is not sent
    // to a video for it.
    if (isRemovedWrong) {
        TipsPage::ShowTip(kAidOncePerRound);
        return;
    }
    if (Opportunity <= 0) {
        auto* ads = AdMgr::Instance();
        if (!ads) {
            engine::log::Error("no ad manager; the aid video cannot be shown");
            return;
        }
        ads->GetWrongAD([this, alive = alive_] {
            if (!*alive) return;
            Opportunity = 2;  // the video grants three uses, one of them taken now
            RemoveWrongAnswerBtn();
            SetOpportunity();
        });
        return;
    }
    Opportunity -= 1;
    RemoveWrongAnswerBtn();
    SetOpportunity();
}

// Strikes out and disables one wrong card, the first in collection order, not all of them: if the
// first card is right, the second goes.
void MainPage::RemoveWrongAnswerBtn() {
    isRemovedWrong = true;
    for (const auto& item : answerBtnCollection_.Items()) {
        if (item->AnswerBtnID == UserInfo::NowLevelAnswer) continue;
        item->SetHorizontalLineAcitve(true);
        item->SetBtnInteractabele(false);
        return;
    }
}

void MainPage::GetOpportunity() {
    // Uses are kept between runs; with nothing stored the player has 3.
    Opportunity = engine::Settings().GetInt(SettingKeys::Opport, 3);
    SetOpportCnt(std::to_string(Opportunity));
}

void MainPage::SetOpportunity() {
    SetOpportCnt(std::to_string(Opportunity));
    engine::Settings().SetInt(SettingKeys::Opport, Opportunity);
}

// ---------------------------------------------------------------- cards

void MainPage::ClearHLine() {
    // Makes the aid available again. A card it disabled stays disabled until
    // SetAnswerInteractable(true).
    for (const auto& item : answerBtnCollection_.Items()) item->SetHorizontalLineAcitve(false);
    isRemovedWrong = false;
}

void MainPage::ClearSelect() {
    if (!LastSelect) return;
    SetAllAnswerSelect(false);
    LastSelect->SetSelectAcitve(false);
    LastSelect = nullptr;
    answerBtnCollection_.SelectedItem = nullptr;  // no select event: nothing was picked
}

void MainPage::SetAllAnswerSelect(bool isSelect) {
    for (const auto& item : answerBtnCollection_.Items()) item->SetIsSelect(isSelect);
}

void MainPage::SetAnswerInteractable(bool interactable) {
    for (const auto& item : answerBtnCollection_.Items()) item->SetBtnInteractabele(interactable);
}

// ---------------------------------------------------------------- red-packet bar

std::string MainPage::RedCaption(int32_t remaining) {
    if (remaining <= 0) return kRedUnlockNow;
    std::string text = kRedUnlockLeft;
    // The text must contain "{0}": otherwise find returns npos and replace throws
    // std::out_of_range.
    text.replace(text.find("{0}"), 3, std::to_string(remaining));
    return text;
}

void MainPage::SetRed() {
    if (const RedpocketConfig* cfg = ConfigInfo::GetRedPocketCfg()) {
        UserInfo::RedMax = cfg->Interval;
    } else {
        engine::log::Error("no red-packet configuration for AdRedCount {}; the bar keeps its length {}", UserInfo::AdRedCount,
                           UserInfo::RedMax);
    }
    // Length and progress are set before the caption, which reads both back: length 10 and
    // progress 7 leave 3.
    SetRedEnvelopesSliderMax(UserInfo::RedMax);
    SetRedEnvelopesSlider(UserInfo::RedProgress);
    CalcRedEvelopesText();
}

void MainPage::CalcRedEvelopesText() { SetRedEvelopesText(RedCaption(RedEnvelopesSliderMax() - RedEnvelopesSlider())); }

// ---------------------------------------------------------------- switches

void MainPage::CheckHide() {
    const bool hide = GameMgr::Instance() && GameMgr::Instance()->IsHideMode;
    SetUersInfoInteractable(true);
    SetRedEnvelopesActive(true);
    SetTodayMessionActive(true);
    SetCashActive(true);
    SetContioneActive(true);
    // Written in both modes, so a later call also brings these entries back once hide mode is off.
    SetWithdrawalBtnActive(!hide);
    SetFreePhoneActive(!hide);
    SetTimeExchangeActive(!hide);
    SetWrongAskAcitve(!hide);
}

// Active at 19, off from 20 on.
void MainPage::UpdateUI() { SetPhoneRedActive(UserInfo::LastLotteryCount < 20); }

void MainPage::SetPlayerAvatar() {
    // Does nothing until both the widget and the picture exist, so it has to be called again when
    // the picture arrives.
    if (!PlayerAvatar || !UserInfo::UserAvatar) return;
    PlayerAvatar->SetTexture(UserInfo::UserAvatar);
    PlayerAvatar->SetColor({1, 1, 1, 1});  // the scene keeps it clear until a picture arrives
}

// ---------------------------------------------------------------- button actions

void MainPage::UserInfoOnclick() {
    if (isAllowEnterUerInfo == 2) {
        TipsPage::ShowTip(kWaitSettlement);
    } else if (isAllowEnterUerInfo == 1) {
        TipsPage::ShowTip(kFollowGuide);
    } else {
        // The tab bar's "My" tab arrives with the tab bar.
        engine::log::Info("user info: the My tab is not part of this build");
    }
}

void MainPage::CNYMession_Fun() { engine::Bus().Broadcast(UIBase::ShowUIKeyOf("CashMessionPage")); }

void MainPage::TimeExchange_Fun() { engine::Bus().Broadcast(UIBase::ShowUIKeyOf("AmountPage")); }

void MainPage::OpenFreePhone() { engine::Bus().Broadcast(UIBase::ShowUIKeyOf("RoulettePage")); }

void MainPage::ShowRunTip() {
    if (RunTipPage::Inst) RunTipPage::Inst->StartRunTip();
}
