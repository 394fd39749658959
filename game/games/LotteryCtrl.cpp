/*
 * Runs the lottery view from the data that Show receives. Type 1 claims the prize and marks the
 * hits, type 2 shows a losing result, and other types wait for the draw and let the player pick
 * groups. While picking, pool toggles and slots keep each other in step, NextStep moves the
 * numbers into selectNumber, and SelectBall opens the next step or posts the group. NowSelectBall
 * feeds the rows that CreatSelectBall builds. Wire must run before toggles and slots are used, and
 * the flags claiming_ and sending_ keep a second request from starting while one is open.
 */
#include "game/games/LotteryCtrl.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/gui/Image.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/games/GambingPage.h"
#include "game/games/GamblingSubPage.h"
#include "game/games/InitSelectZone.h"
#include "game/games/LineBall.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/TipsPage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
void SetActive(engine::Element* e, bool on) {
    if (e) e->SetActive(on);
}
void SetText(engine::gui::Text* t, const std::string& s) {
    if (t) t->SetText(s);
}
engine::gui::Text* TextOf(engine::Component* c) {
    return c ? c->element()->GetComponentInChildren<engine::gui::Text>(true) : nullptr;
}
engine::gui::Image* ImageOf(engine::Component* c) { return c ? c->element()->GetComponent<engine::gui::Image>() : nullptr; }
// Gives 0 when the toggle has no label or its label is no number; pool numbers start at 1, so 0
// matches none of them.
int32_t NumberOf(engine::gui::Toggle* t) {
    int32_t n = 0;
    auto* label = TextOf(t);
    return label && DataUtil::ParseInt32(label->text(), n) ? n : 0;
}
// Seconds to the next draw (2 s after the configured time).
int32_t SecondsToDraw() {
    // The time comes from configuration, so a malformed text is logged and counted as 0 seconds
    // instead of letting the exception leave Show.
    try {
        return GambingPage::CalcLotteryCountSec(Utils::StrTime2TimeList(ConfigInfo::LuckyNumberRefreshTime, 2));
    } catch (const std::invalid_argument&) {
        engine::log::Error("lucky_number draw_time is no \"HH:mm:ss\": {}", ConfigInfo::LuckyNumberRefreshTime);
        return 0;
    }
}
}  // namespace

const engine::meta::TypeInfo& LotteryCtrl::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<LotteryCtrl, engine::Component>("LotteryCtrl")
                                 .Field("WaitGo", &LotteryCtrl::WaitGo)
                                 .Field("SelectGo", &LotteryCtrl::SelectGo)
                                 .Field("TipReward", &LotteryCtrl::TipReward)
                                 .Field("LotteryNumber", &LotteryCtrl::LotteryNumber)
                                 .Field("CountDown", &LotteryCtrl::CountDown)
                                 .Field("LineBallTemplate", &LotteryCtrl::LineBallTemplate)
                                 .Field("MyBallZone", &LotteryCtrl::MyBallZone)
                                 .Field("MoreButtonText", &LotteryCtrl::MoreButtonText)
                                 .Field("BtnADImage", &LotteryCtrl::BtnADImage)
                                 .Field("RewardTipPage", &LotteryCtrl::RewardTipPage)
                                 .Field("TipText", &LotteryCtrl::TipText)
                                 .Field("TitleImage", &LotteryCtrl::TitleImage)
                                 .Field("Expression", &LotteryCtrl::Expression)
                                 .Field("RewardLit", &LotteryCtrl::RewardLit)
                                 .Field("RewardSprite", &LotteryCtrl::RewardSprite)
                                 .Field("SelectZone", &LotteryCtrl::SelectZone)
                                 .Field("RedBallSprite", &LotteryCtrl::RedBallSprite)
                                 .Field("BlueBallSprite", &LotteryCtrl::BlueBallSprite)
                                 .Field("WhiteBallSprite", &LotteryCtrl::WhiteBallSprite)
                                 .Field("TipSelect", &LotteryCtrl::TipSelect)
                                 .Field("SlotZone", &LotteryCtrl::SlotZone)
                                 .Field("NextSelectBtn", &LotteryCtrl::NextSelectBtn)
                                 .Field("selectStep", &LotteryCtrl::selectStep)
                                 .Method("RandomSelect", &LotteryCtrl::RandomSelect)
                                 .Method("NextStep", &LotteryCtrl::NextStep)
                                 .Method("MoreOnclick", &LotteryCtrl::MoreOnclick)
                                 .Method("KnowBtnClick", &LotteryCtrl::KnowBtnClick);
    return type;
}

void LotteryCtrl::Awake() { Wire(); }

// Runs from Awake, Show and SelectBall, whichever comes first; wired_ keeps the slot listeners
// from being added twice, which would handle each click twice.
void LotteryCtrl::Wire() {
    if (wired_) return;
    if (AllSelectBall.empty() && SelectZone) {
        // The zone's own Awake may not have run yet, so its list is filled here before it is
        // copied.
        SelectZone->Label();
        AllSelectBall = SelectZone->AllBall;
    }
    if (NowSelectBalls.empty() && SlotZone)
        for (engine::Element* child : SlotZone->Children())
            if (auto* b = child->GetComponent<engine::gui::Button>()) NowSelectBalls.push_back(b);
    if (AllSelectBall.empty() && NowSelectBalls.empty()) return;  // built in code: wired once filled
    // The listener keeps the slot's index, not its button, so the order of NowSelectBalls must not
    // change after wiring.
    for (size_t i = 0; i < NowSelectBalls.size(); ++i)
        NowSelectBalls[i]->onClick.AddListener([this, i] { SlotClick(i); });
    wired_ = true;
}

void LotteryCtrl::StopTimer(engine::TimerHandle& h) {
    // Cleared too, so that "no timer runs" holds again.
    h.Cancel();
    h = {};
}

// Only the draw countdown ends with the view. MoreSelectCountDown is left alone here, because the
// wait between two groups goes on while the player is elsewhere.
void LotteryCtrl::OnDisable() { StopTimer(LotteryTimer); }

void LotteryCtrl::OnDestroy() {
    StopTimer(LotteryTimer);
    StopTimer(MoreSelectCountDown);
}

// Accepts a JSON array or a text that holds one, so "[3,8,12]" and [3,8,12] give the same list.
// One bad element rejects the whole list; no partial group is returned.
std::optional<std::vector<int32_t>> LotteryCtrl::IntList(const nlohmann::json& value, const char* what) {
    nlohmann::json list = value;
    // With exceptions turned off, a text that cannot be parsed becomes a discarded value, which
    // fails the array test below and is logged there.
    if (value.is_string()) list = nlohmann::json::parse(value.get<std::string>(), nullptr, false);
    if (!list.is_array()) {
        engine::log::Error("lottery: \"{}\" is no list of numbers: {}", what, value.dump().substr(0, 80));
        return std::nullopt;
    }
    std::vector<int32_t> out;
    for (const auto& v : list) {
        if (!v.is_number_integer()) {
            engine::log::Error("lottery: \"{}\" holds a value that is no whole number: {}", what, value.dump().substr(0, 80));
            return std::nullopt;
        }
        out.push_back(v.get<int32_t>());
    }
    return out;
}

void LotteryCtrl::GoBack() {
    if (GambingPage* page = GambingPage::Instance(); page && page->SubPage) page->SubPage->BackBtnOnclick();
}

// Appends to NowSelectBall without clearing it, so the caller clears first, as Show does. Entries
// with no numbers are passed over quietly; malformed ones are logged by IntList and dropped while
// the rest still load.
void LotteryCtrl::FillGroups(const nlohmann::json& currentNumber) {
    if (!currentNumber.is_array()) return;
    for (const auto& e : currentNumber) {
        if (!e.is_object() || !e.contains("numbers")) continue;
        if (e["numbers"].is_string() && e["numbers"].get<std::string>().empty()) continue;
        if (auto list = IntList(e["numbers"], "numbers")) NowSelectBall.push_back(*list);
    }
}

// Starts from a blank state, with all three panels off and the groups forgotten, then rebuilds it
// from the data. Data that is no object counts as type 0 with no groups, which leads to picking.
void LotteryCtrl::Show(const nlohmann::json& data) {
    Wire();
    SetActive(WaitGo, false);
    SetActive(SelectGo, false);
    SetActive(TipReward, false);
    NowSelectBall.clear();
    SetText(CountDown, "开奖倒计时：00分00秒");
    const int32_t drawType = data.is_object() ? DataUtil::TryGetInt(data, "type", 0) : 0;
    const nlohmann::json current = data.is_object() && data.contains("currentNumber") ? data["currentNumber"] : nlohmann::json::array();

    if (drawType == 1 || drawType == 2) {
        // This countdown rewrites the same button label. Left running, it would replace the
        // confirm text that MoreOnclick compares against, and the button would stop leading back.
        StopTimer(MoreSelectCountDown);
        SetText(MoreButtonText, ConfirmText);
        SetActive(BtnADImage, false);
        std::vector<int32_t> drawn;
        if (current.is_array() && !current.empty() && current[0].is_object() && current[0].contains("luckNumbers"))
            drawn = IntList(current[0]["luckNumbers"], "luckNumbers").value_or(std::vector<int32_t>{});
        else engine::log::Error("lottery: a made draw without \"luckNumbers\"");
        if (LotteryNumber) LotteryNumber->SetLineBall_2(drawn);
        if (drawType == 1) {
            // The key joins the drawn numbers with the player's groups, so a new draw or other
            // groups give a new key and can be claimed, while reopening the same result does not
            // claim again.
            const std::string key = nlohmann::json(drawn).dump() + current.dump();
            if (claimedDraw_ == key) {
                CreatWinBall(current);  // already paid in this run: show, claim nothing
                SetActive(WaitGo, true);
            } else if (!claiming_) {
                // Set before the request goes out, so a second Show during the wait sends no
                // second claim. The panel and rows then appear when the first reply arrives.
                claiming_ = true;
                HttpHandler::PostRequest(
                    "/game/receiveReward", {},
                    [this, key, current](const nlohmann::json& reply) {
                        claiming_ = false;
                        // Remembered only once the server has accepted. After a refusal the key
                        // stays unset, and the next Show tries the claim again.
                        claimedDraw_ = key;
                        ShowRewardPage(true, reply.is_object() ? DataUtil::ToInt64(reply.value("gold", nlohmann::json(0)), 0) : 0);
                        CreatWinBall(current);
                        SetActive(WaitGo, true);
                    },
                    HttpHandler::RefusalCallback([this](const std::string& msg) {
                        claiming_ = false;
                        TipsPage::ShowTip(msg);
                    }));
            }
        } else {
            // A losing draw needs no request; the groups are listed plainly, without marks.
            ShowRewardPage(false, 0);
            FillGroups(current);
            CreatSelectBall();
            SetActive(WaitGo, true);
        }
    } else {
        SetText(MoreButtonText, MoreText);
        SetActive(BtnADImage, true);
        // An empty list turns each ball into "?" until the numbers are drawn.
        if (LotteryNumber) LotteryNumber->SetLineBall_2({});
        if (current.is_array() && !current.empty()) {
            FillGroups(current);
            CreatSelectBall();
            SetActive(WaitGo, true);
        } else {
            // Without a group there is nothing to list, so the view goes straight to picking the
            // five numbers.
            selectStep = 1;
            SelectBall();
        }
        const int32_t left = SecondsToDraw();
        // A running countdown is kept when Show is called again, so two timers never write the
        // same text. OnDisable clears the handle, and the next visit measures the time anew.
        if (!LotteryTimer.Active()) {
            LotteryTimer = engine::StartTimer(
                left,
                [this] {
                    // The handle is cleared before leaving, because going back can disable this
                    // component and run OnDisable, which handles the same timer.
                    LotteryTimer = {};
                    GoBack();
                },
                {.repeat = false, .mode = engine::TimeMode::Scaled, .owner = this, .onTick = [this, left](double e) {
                     // Elapsed time is cut to whole seconds: with 125 seconds left at the start
                     // and 3.7 elapsed, the text shows 122. The floor of 0 covers a last tick that
                     // overshoots.
                     SetText(CountDown, "开奖倒计时：" + Utils::CountDown2TimeStr(std::max(0, left - static_cast<int32_t>(e)), 1));
                 }});
        }
    }
    element()->SetActive(true);
}

void LotteryCtrl::Hide() {
    SetActive(WaitGo, false);
    SetActive(SelectGo, false);
    SetActive(TipReward, false);
    if (element()->ActiveSelf()) element()->SetActive(false);
}

void LotteryCtrl::SetToggleImage(engine::gui::Toggle* t, const engine::gfx::Sprite* sprite) {
    if (auto* image = ImageOf(t)) image->SetSprite(sprite);
}

bool LotteryCtrl::SlotEmpty(size_t i) const { return SlotText(i).empty(); }

std::string LotteryCtrl::SlotText(size_t i) const {
    auto* t = i < NowSelectBalls.size() ? TextOf(NowSelectBalls[i]) : nullptr;
    return t ? t->text() : std::string();
}

void LotteryCtrl::SetSlot(size_t i, const std::string& text, const engine::gfx::Sprite* sprite) {
    if (i >= NowSelectBalls.size()) return;
    SetText(TextOf(NowSelectBalls[i]), text);
    if (auto* image = ImageOf(NowSelectBalls[i])) image->SetSprite(sprite);
}

// Empties all slots, hidden ones too, so that no number of the previous step survives in a slot
// that is shown later.
void LotteryCtrl::ShowSlots(size_t shown) {
    for (size_t i = 0; i < NowSelectBalls.size(); ++i) {
        SetSlot(i, "", WhiteBallSprite);
        NowSelectBalls[i]->element()->SetActive(i < shown);
    }
}

// Returns the pool to "nothing picked" at the start of each picking step. The switch-off is
// silent, since a notification would run SelectBallOrNot and touch the slots.
void LotteryCtrl::ResetPool() {
    for (engine::gui::Toggle* t : AllSelectBall) {
        if (!t) continue;
        // The old listener goes before the new one is added; otherwise each step would stack one
        // more and a single tap would fill several slots.
        t->onValueChanged.RemoveAllListeners();
        t->SetIsOnWithoutNotify(false);
        SetToggleImage(t, WhiteBallSprite);
        t->onValueChanged.AddListener([this, t](bool on) { SelectBallOrNot(on, t); });
    }
}

// Next is allowed only when each shown slot holds a number: all of them in step 1, one in step 2.
// Hidden slots don't count.
void LotteryCtrl::UpdateNext() {
    bool full = true;
    for (size_t i = 0; i < NowSelectBalls.size(); ++i)
        if (NowSelectBalls[i]->element()->ActiveSelf() && SlotEmpty(i)) full = false;
    if (NextSelectBtn) NextSelectBtn->SetInteractable(full);
}

// Enters the step that selectStep names. Steps 1 and 2 prepare the pool and slots; a higher value
// means both parts are in selectNumber and the group is posted. Callers set selectStep first.
void LotteryCtrl::SelectBall() {
    Wire();
    if (NextSelectBtn) NextSelectBtn->SetInteractable(false);
    if (selectStep == 1) {
        selectNumber.clear();
        SetText(TipSelect, "选择5个幸运数字");
        ResetPool();
        ShowSlots(NowSelectBalls.size());
    } else if (selectStep == 2) {
        SetText(TipSelect, "选择1个幸运数字");
        // The pool is released again here, so the extra number may repeat one of the five already
        // chosen.
        ResetPool();
        ShowSlots(1);
    } else {
        if (sending_) return;  // the group is on its way
        sending_ = true;
        // The request works on a copy, so later changes to selectNumber cannot alter the group
        // that is stored once the server accepts. It is sent as text, such as "[3,8,12,27,41,6]".
        const std::vector<int32_t> group = selectNumber;
        HttpHandler::PostRequest(
            "/game/selectNumber", {{"number", nlohmann::json(group).dump()}},
            [this, group](const nlohmann::json&) {
                sending_ = false;
                // The time is set before CreatSelectBall runs, because that method measures the
                // wait for the next group from it.
                LastSelectTime = engine::DateTime::Now();
                NowSelectBall.push_back(group);
                CreatSelectBall();
                selectNumber.clear();
                SetActive(WaitGo, true);
                SetActive(SelectGo, false);
            },
            HttpHandler::RefusalCallback([this](const std::string& msg) {
                // Refused: say why and leave the dead picking step for the groups (or step 1).
                sending_ = false;
                TipsPage::ShowTip(msg);
                selectNumber.clear();
                // With earlier groups the player returns to their rows, which are still in place;
                // without them the list would be blank, so picking starts over.
                if (NowSelectBall.empty()) {
                    selectStep = 1;
                    SelectBall();
                } else {
                    SetActive(WaitGo, true);
                    SetActive(SelectGo, false);
                }
            }));
        return;
    }
    SetActive(WaitGo, false);
    SetActive(SelectGo, true);
}

// Takes a number back from its slot. Switching the toggle off notifies SelectBallOrNot, which
// clears the slot and restores the white ball in the pool.
void LotteryCtrl::SlotClick(size_t slot) {
    const std::string text = SlotText(slot);
    if (text.empty()) return;
    int32_t n = 0;
    // The range check guards the index: text "17" leads to entry 16, and a number outside the pool
    // touches no toggle.
    if (DataUtil::ParseInt32(text, n) && n >= 1 && static_cast<size_t>(n) <= AllSelectBall.size())
        AllSelectBall[static_cast<size_t>(n - 1)]->SetIsOn(false);
    // Clears the slot directly as well, for a number whose toggle was already off or is not in the
    // pool.
    SetSlot(slot, "", WhiteBallSprite);
    UpdateNext();
}

// Keeps the slots matched to the pool: a toggle switched on takes the first free shown slot, one
// switched off gives its slot up. The colour follows the step, red for the five and blue for the
// extra number.
void LotteryCtrl::SelectBallOrNot(bool value, engine::gui::Toggle* toggle) {
    const std::string number = std::to_string(NumberOf(toggle));
    if (value) {
        const engine::gfx::Sprite* sprite = selectStep == 1 ? RedBallSprite : BlueBallSprite;
        size_t slot = NowSelectBalls.size();
        for (size_t i = 0; i < NowSelectBalls.size(); ++i)
            if (NowSelectBalls[i]->element()->ActiveSelf() && SlotEmpty(i)) {
                slot = i;
                break;
            }
        // The value still stands at the list's size when no slot is free. The toggle is then put
        // back silently, so that this method is not entered again for the undo.
        if (slot == NowSelectBalls.size()) {
            toggle->SetIsOnWithoutNotify(false);
            SetToggleImage(toggle, WhiteBallSprite);
            UpdateNext();
            return;
        }
        SetSlot(slot, number, sprite);
        SetToggleImage(toggle, sprite);
    } else {
        for (size_t i = 0; i < NowSelectBalls.size(); ++i)
            if (NowSelectBalls[i]->element()->ActiveSelf() && SlotText(i) == number) SetSlot(i, "", WhiteBallSprite);
        SetToggleImage(toggle, WhiteBallSprite);
    }
    UpdateNext();
}

// Works through the same clicks and toggles as the player, so slots, colours and the Next button
// stay consistent without extra code.
void LotteryCtrl::RandomSelect() {
    for (size_t i = 0; i < NowSelectBalls.size(); ++i)
        if (!SlotEmpty(i)) SlotClick(i);
    // In step 2 one slot is shown: the first number takes it, and those after it find no free slot
    // and are switched off again. Numbers beyond the pool are skipped.
    for (int32_t n : Utils::CreatRandomNumber(5, 1, 60))
        if (static_cast<size_t>(n) <= AllSelectBall.size()) AllSelectBall[static_cast<size_t>(n - 1)]->SetIsOn(true);
}

// Collects the shown slots into a local list first, so an empty slot ends the call with
// selectNumber and selectStep unchanged.
void LotteryCtrl::NextStep() {
    std::vector<int32_t> picked;
    for (size_t i = 0; i < NowSelectBalls.size(); ++i) {
        if (!NowSelectBalls[i]->element()->ActiveSelf()) continue;
        int32_t n = 0;
        if (!DataUtil::ParseInt32(SlotText(i), n)) return;  // a shown slot is still empty
        picked.push_back(n);
    }
    // Appending keeps the order that LineBall expects: the five lucky numbers from step 1, then
    // the extra one from step 2 as the sixth.
    selectNumber.insert(selectNumber.end(), picked.begin(), picked.end());
    selectStep += 1;
    SelectBall();
}

void LotteryCtrl::ClearRows() {
    if (!MyBallZone) return;
    for (engine::Element* row : MyBallZone->Children()) engine::DestroyImmediate(row);
}

// Rebuilds the rows from NowSelectBall and, after a recent pick, starts the wait on the "more"
// button.
void LotteryCtrl::CreatSelectBall() {
    ClearRows();
    if (MyBallZone && LineBallTemplate)
        for (const auto& group : NowSelectBall) {
            engine::Element* row = engine::Instantiate(LineBallTemplate, MyBallZone);
            row->SetActive(true);
            row->SetName(nlohmann::json(group).dump());
            if (auto* line = row->GetComponent<LineBall>()) line->SetLineBall_2(group);
        }
    // Nothing was accepted in this run, so there is no moment to count from.
    if (!LastSelectTime) return;
    const double elapsed = (engine::DateTime::Now() - *LastSelectTime).TotalSeconds();
    // The wait applies from the second group on, and a countdown already running is left to
    // finish. A group accepted 20 seconds ago leaves 40.
    if (elapsed < GroupWaitSeconds && !MoreSelectCountDown.Active() && NowSelectBall.size() > 1) {
        const double left = GroupWaitSeconds - elapsed;
        auto label = [this, left](double e) {
            SetActive(BtnADImage, false);
            // Rounding up keeps the text above 0 until the time is really over: 0.3 seconds left
            // still reads as 1.
            const auto rest = static_cast<int32_t>(std::ceil(std::max(0.0, left - e)));
            SetText(MoreButtonText, "等待 " + Utils::CountDown2TimeStr(rest, 0) + " 秒后再选");
        };
        // Writes the text at once instead of leaving the old label up until the first tick.
        label(0);
        MoreSelectCountDown = engine::StartTimer(
            left,
            [this] {
                SetText(MoreButtonText, MoreText);
                SetActive(BtnADImage, true);
                MoreSelectCountDown = {};
            },
            {.repeat = false, .mode = engine::TimeMode::Scaled, .owner = this, .onTick = label});
    }
}

// Builds one row for each group of a winning draw, straight from the data; NowSelectBall is not
// used or changed.
void LotteryCtrl::CreatWinBall(const nlohmann::json& currentNumber) {
    ClearRows();
    if (!MyBallZone || !LineBallTemplate || !currentNumber.is_array()) return;
    for (const auto& e : currentNumber) {
        if (!e.is_object() || !e.contains("numbers")) continue;
        auto numbers = IntList(e["numbers"], "numbers");
        if (!numbers) continue;
        std::optional<std::vector<int32_t>> win;
        // Matched numbers are read only for an entry in state 2. Other entries keep win empty, and
        // SetLineBall_3 then gets null and marks nothing.
        if (DataUtil::TryGetInt(e, "state", 0) == 2 && e.contains("winNum")) win = IntList(e["winNum"], "winNum");
        engine::Element* row = engine::Instantiate(LineBallTemplate, MyBallZone);
        row->SetActive(true);
        row->SetName(nlohmann::json(*numbers).dump());
        if (auto* line = row->GetComponent<LineBall>()) line->SetLineBall_3(*numbers, win ? &*win : nullptr);
    }
}

// The button's label is its state: confirm goes back, "more" offers another group, and during the
// wait the countdown text equals neither, so a tap does nothing. A change to either label must go
// through the shared constants.
void LotteryCtrl::MoreOnclick() {
    const std::string label = MoreButtonText ? MoreButtonText->text() : std::string();
    if (label == ConfirmText) {
        GoBack();
    } else if (label == MoreText) {
        // Picking starts inside the callback, so it waits for AdMgr to grant the reward; without
        // an AdMgr the tap has no effect.
        if (AdMgr* ads = AdMgr::Instance()) ads->DoubleReward([this] {
            selectStep = 1;
            SelectBall();
        });
    }
}

void LotteryCtrl::KnowBtnClick() { SetActive(RewardTipPage, false); }

void LotteryCtrl::ShowRewardPage(bool isReward, int64_t gold) {
    // An index past the end of RewardSprite gives null instead of reading outside the list.
    auto sprite = [this](size_t i) { return i < RewardSprite.size() ? RewardSprite[i] : nullptr; };
    if (isReward) {
        SetActive(RewardLit, true);
        SetText(TipText, "赢得<color=#E0E00E>" + std::to_string(gold) + "</color>金币");
        if (TitleImage) TitleImage->SetSprite(sprite(0));
        if (Expression) Expression->SetSprite(sprite(3));
        engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, static_cast<int64_t>(UserInfo::DiamondCnt + gold));
    } else {
        SetActive(RewardLit, false);
        SetText(TipText, "看视频多选几组号码，可大大增加中奖概率");
        if (TitleImage) TitleImage->SetSprite(sprite(2));
        if (Expression) Expression->SetSprite(sprite(1));
    }
    SetActive(RewardTipPage, true);
}
