/*
 * Runs the scratch-card grid and the lottery button of the main page. InitData is the entry for
 * both: it asks for the lottery numbers, loads the finished card ids from the settings, then
 * rebuilds the grid, starts the renewal countdown or requests a new batch. The grid is derived
 * from overCardId, the ids no longer on offer, which OverCard extends and CreateCards clears on a
 * reset. UserInfo::guagualeCount counts the finished cards and decides both whether a batch has
 * begun and which clicks go through an ad.
 */
#include "game/games/GamblingMainPage.h"

#include "engine/base/DateTime.h"
#include "engine/base/Log.h"
#include "engine/gui/Text.h"
#include "engine/store/SettingsStore.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/DataUtil.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/games/GambingPage.h"
#include "game/games/GamblingSubPage.h"
#include "game/games/ScratchCardBtn.h"
#include "game/games/ScratchCardTable.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/TipsPage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

const engine::meta::TypeInfo& GamblingMainPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<GamblingMainPage, engine::Component>("GamblingMainPage")
                                 .Field("btnTemplate", &GamblingMainPage::btnTemplate)
                                 .Field("CardBtnParent", &GamblingMainPage::CardBtnParent)
                                 .Field("guaguaText", &GamblingMainPage::guaguaText)
                                 .Field("CardOverText", &GamblingMainPage::CardOverText)
                                 .Field("LotteryBtnText", &GamblingMainPage::LotteryBtnText)
                                 .Field("NoSelectText", &GamblingMainPage::NoSelectText)
                                 .Field("SelectText", &GamblingMainPage::SelectText)
                                 .Field("LotteryCountDown", &GamblingMainPage::LotteryCountDown)
                                 .Method("LotteryButtonClick", &GamblingMainPage::LotteryButtonClick)
                                 .Method("InitData", &GamblingMainPage::InitData);
    return type;
}

void GamblingMainPage::OnEnable() { InitData(); }

// Both timers touch this page's texts and may send requests, so none outlives the active page;
// OnEnable sets them up again through InitData.
void GamblingMainPage::OnDisable() { StopCountDown(); }

void GamblingMainPage::OnDestroy() { StopCountDown(); }

void GamblingMainPage::StopCountDown() {
    // A cancelled handle is cleared too: "no countdown runs" must hold again afterwards.
    guaguaCountDown.Cancel();
    guaguaCountDown = {};
    LotteryTimer.Cancel();
    LotteryTimer = {};
}

// The answer feeds LotteryLogic, whose timer calls back here when the draw is due, so the button
// follows the draw without the page being reopened.
void GamblingMainPage::AskNumbers() {
    HttpHandler::GetNumber([this](const nlohmann::json& data) { LotteryLogic(data); });
}

void GamblingMainPage::LotteryLogic(const nlohmann::json& data) {
    // Kept whole, since LotteryButtonClick hands it to the sub-page later.
    getNumberData = data;
    if (NoSelectText) NoSelectText->SetActive(false);
    if (SelectText) SelectText->SetActive(false);
    // An answer that is no object counts as type 0 and leads to the choose-numbers state.
    const int32_t drawType = data.is_object() ? DataUtil::TryGetInt(data, "type", 0) : 0;
    if (drawType == 1 || drawType == 2) {
        if (LotteryBtnText) LotteryBtnText->SetText("领 取 奖 金");
        if (NoSelectText) NoSelectText->SetActive(true);
        // Types 1 and 2 show the claim text and start no draw countdown.
        return;
    }
    if (LotteryBtnText) LotteryBtnText->SetText("立 即 选 号");
    if (SelectText) SelectText->SetActive(true);
    int32_t left = 0;
    try {
        // The 2 replaces the seconds of the configured time, so 20:00:00 is asked for again at
        // 20:00:02, just after the draw. A malformed time leaves left at 0 and no timer starts.
        left = GambingPage::CalcLotteryCountSec(Utils::StrTime2TimeList(ConfigInfo::LuckyNumberRefreshTime, 2));
    } catch (const std::invalid_argument&) {
        engine::log::Error("lucky_number draw_time is no \"HH:mm:ss\": {}", ConfigInfo::LuckyNumberRefreshTime);
    }
    // InitData can run many times while the page is up; a countdown already running is kept rather
    // than doubled.
    if (left > 0 && !LotteryTimer.Active()) {
        LotteryTimer = engine::StartTimer(
            left,
            [this] {
                // Cleared before asking, so that the answer finds no active timer and can start
                // the next one.
                LotteryTimer = {};
                AskNumbers();
            },
            {.repeat = false, .mode = engine::TimeMode::Scaled, .owner = this, .onTick = [this, left](double e) {
                 // e is the time elapsed, cut to whole seconds: 3785 left at the start and 60.9
                 // gone gives 3725, shown as 01:02:05. The lower bound of 0 keeps a late tick from
                 // going negative.
                 if (LotteryCountDown)
                     LotteryCountDown->SetText(Utils::CountDown2TimeStr(std::max(0, left - static_cast<int32_t>(e)), 0));
             }});
    }
}

void GamblingMainPage::LotteryButtonClick() {
    // The card id 0 is a filler, as Show passes a card id on only for sub-page 1.
    if (GambingPage* page = GambingPage::Instance(); page && page->SubPage) page->SubPage->Show(2, 0, getNumberData);
}

// For example [3, 3, 25, "x", 7] yields 3 and 7: the repeat, the id out of range and the text are
// dropped, and one warning covers them all.
std::vector<int32_t> GamblingMainPage::ParseOverCardList(const std::string& text) {
    std::vector<int32_t> ids;
    if (text.empty()) return ids;
    // With exceptions switched off, broken text gives a discarded value, which is no array and so
    // ends in the warning below.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) {
        engine::log::Warning("overCardList is no list of card ids, dropped: {}", text.substr(0, 80));
        return ids;
    }
    bool dropped = false;
    for (const auto& v : j) {
        if (!v.is_number_integer()) { dropped = true; continue; }
        // Read in 64 bits and range-checked before narrowing; otherwise 4294967299 would wrap
        // round to card 3.
        const auto id = v.get<int64_t>();
        if (id < 1 || id > ScratchCardTable::CardCount) { dropped = true; continue; }
        if (std::find(ids.begin(), ids.end(), static_cast<int32_t>(id)) != ids.end()) { dropped = true; continue; }
        ids.push_back(static_cast<int32_t>(id));
    }
    if (dropped) engine::log::Warning("overCardList held values that are no card id, kept {}: {}", ids.size(), text.substr(0, 80));
    return ids;
}

bool GamblingMainPage::CardOpen() const {
    GambingPage* page = GambingPage::Instance();
    // Both tests are needed, as nowSubPageid keeps its value after the sub-page has been closed.
    return page && page->SubPage && page->SubPage->IsOpen() && page->SubPage->nowSubPageid == 1;
}

void GamblingMainPage::InitData() {
    AskNumbers();
    if (CardOverText) CardOverText->SetActive(false);
    const std::string stored = engine::Settings().GetString(SettingKeys::overCardList);
    // An empty setting leaves the list in memory as it is.
    if (!stored.empty()) overCardId = ParseOverCardList(stored);

    // No card of this batch has been finished, so there is nothing to wait for and the full grid
    // is set up without asking the server.
    if (UserInfo::guagualeCount == 0) {
        CreateCards(true);
        return;
    }
    const double elapsed = (engine::DateTime::Now() - UserInfo::guagualeDate).TotalSeconds();
    if (elapsed >= ConfigInfo::GuaGuaLeRefreshTime) {
        // The old grid stays up until the server grants the batch; only then does CreateCards
        // clear the count and the finished ids.
        Renew();
        return;
    }
    StartGuaguaCountDown(elapsed);
    CreateCards(false);
}

void GamblingMainPage::StartGuaguaCountDown(double elapsed) {
    // Counted from the batch's last close (each close moves it), so it is started afresh each time.
    guaguaCountDown.Cancel();
    guaguaCountDown = {};
    // Rounded down to whole seconds: a batch time of 7200 with 100.5 gone counts from 7099.
    const auto left = static_cast<int32_t>(std::floor(ConfigInfo::GuaGuaLeRefreshTime - elapsed));
    guaguaCountDown = engine::StartTimer(
        left,
        [this] {
            guaguaCountDown = {};
            // Never renew under an open card: the way back runs InitData, which renews then.
            if (!CardOpen()) Renew();
        },
        {.repeat = false,
         .mode = engine::TimeMode::Realtime,
         .owner = this,
         .onTick = [this, left](double e) {
             if (!guaguaText) return;
             const int32_t rest = std::max(0, left - static_cast<int32_t>(e));
             guaguaText->SetText(" <color=#98110B>" + Utils::CountDown2TimeStr(rest, 0) + "</color> 后刷新新的刮刮卡");
         }});
}

void GamblingMainPage::Renew() {
    RefershGuagua([this] { CreateCards(true); });
}

void GamblingMainPage::RefershGuagua(std::function<void()> succeed) {
    // InitData and the countdown's end can both ask for a renewal. A call made while one is in
    // flight is dropped together with its succeed callback.
    if (renewing_) return;  // one renewal at a time
    renewing_ = true;
    HttpHandler::PostRequest(
        "/game/update", {{"guaguale", "1"}},
        [this, succeed = std::move(succeed)](const nlohmann::json&) {
            renewing_ = false;
            if (succeed) succeed();
        },
        HttpHandler::RefusalCallback([this](const std::string& msg) {
            // Refused: say why and keep the grid as it is.
            renewing_ = false;
            TipsPage::ShowTip(msg);
        }));
}

// Children already destroyed but still listed are skipped, because CreateCards compares this count
// with the number of cards on offer.
std::vector<ScratchCardBtn*> GamblingMainPage::Buttons() const {
    std::vector<ScratchCardBtn*> out;
    if (!CardBtnParent) return out;
    for (engine::Element* child : CardBtnParent->Children())
        if (!child->IsDestroyed())
            if (auto* b = child->GetComponent<ScratchCardBtn>()) out.push_back(b);
    return out;
}

// Fits the grid to the cards still on offer, reusing existing buttons and adding or removing only
// the difference. When the counts already match, the buttons keep the ids they have.
void GamblingMainPage::CreateCards(bool isReset) {
    if (isReset) {
        UserInfo::guagualeCount = 0;
        overCardId.clear();
        if (guaguaText) guaguaText->SetText(OfferText);
    }
    std::vector<int32_t> available;
    for (int32_t id = 1; id <= ScratchCardTable::CardCount; ++id)
        if (std::find(overCardId.begin(), overCardId.end(), id) == overCardId.end()) available.push_back(id);
    if (CardOverText) CardOverText->SetActive(available.empty());

    auto click = [this](int32_t id) { CardBtnClick(id); };
    std::vector<ScratchCardBtn*> buttons = Buttons();
    if (CardBtnParent && btnTemplate) {
        if (buttons.empty()) {
            for (int32_t id : available) {
                engine::Element* copy = engine::Instantiate(btnTemplate, CardBtnParent);
                copy->SetActive(true);
                if (auto* b = copy->GetComponent<ScratchCardBtn>()) b->SetButton(id, click);
            }
        } else if (available.size() > buttons.size()) {
            while (buttons.size() < available.size()) {
                engine::Element* copy = engine::Instantiate(btnTemplate, CardBtnParent);
                copy->SetActive(true);
                if (auto* b = copy->GetComponent<ScratchCardBtn>()) buttons.push_back(b);
                else break;
            }
            for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->SetButton(static_cast<int32_t>(i + 1), click);
        } else if (available.size() < buttons.size()) {
            while (buttons.size() > available.size()) {
                engine::DestroyImmediate(buttons.back()->element());
                buttons.pop_back();
            }
            // The buttons are removed from the back and the rest get new ids, so the grid closes
            // up: with 20 buttons and card 3 finished, the last one goes and the others show 1, 2,
            // 4 to 20.
            for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->SetButton(available[i], click);
        }
    }
    // Also writes back a list that ParseOverCardList has cleaned; after a reset it stores an empty
    // array.
    SaveOverCardList();
}

void GamblingMainPage::CardBtnClick(int32_t id) {
    auto open = [id] {
        if (GambingPage* page = GambingPage::Instance(); page && page->SubPage) page->SubPage->Show(1, id, nullptr);
    };
    // Counts 0, 1, 3, 5 open the card directly; 2, 4, 6 hand the opening to DoubleReward instead.
    // Without an AdMgr those even counts open nothing.
    if (UserInfo::guagualeCount == 0 || UserInfo::guagualeCount % 2 == 1) {
        open();
        return;
    }
    if (AdMgr* ads = AdMgr::Instance()) ads->DoubleReward(open);
}

void GamblingMainPage::OverCard(int32_t id) {
    UserInfo::guagualeCount += 1;
    // The count rises with every call, but an id enters the list once. The buttons are not touched
    // here; the next CreateCards takes the card away.
    if (std::find(overCardId.begin(), overCardId.end(), id) == overCardId.end()) overCardId.push_back(id);
    SaveOverCardList();
}

void GamblingMainPage::SaveOverCardList() {
    engine::Settings().SetString(SettingKeys::overCardList, nlohmann::json(overCardId).dump());
}
