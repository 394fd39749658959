/*
 * Runs one scratch card from opening to payout. Show clears the previous card, asks the server for
 * the prize and unlocks both areas once it arrives; CardProgress then reveals each area and, when
 * both are done, OpenReward shows the prize panel. ShowADDouble may raise the amount once, and
 * CloseRewardPanel reports the final amount and leaves the card. Show and Hide advance serial_,
 * which late replies compare with the value they captured, and the flags prizeReady_, rewardOpen_,
 * multiplied_ and closing_ keep the steps in this order.
 */
#include "game/games/ScratchCtrl.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Random.h"
#include "engine/gfx/Sprite.h"
#include "engine/gui/Image.h"
#include "engine/gui/ScratchSurface.h"
#include "engine/gui/Text.h"
#include "game/ads/AdMgr.h"
#include "game/audio/AudioMgr.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/games/GambingPage.h"
#include "game/games/GamblingMainPage.h"
#include "game/games/GamblingSubPage.h"
#include "game/games/ScratchCardTable.h"
#include "game/games/ScratchImageCtrl.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/net/UMengEvent.h"
#include "game/rewards/TipsPage.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr engine::Color kPanelTextColor{0.73f, 0.41f, 0.03f, 1};

void Event(const char* id) {
    if (SDKMgr* sdk = SDKMgr::Instance()) sdk->UpdateUMengEvent(id);
}
void SetText(engine::gui::Text* t, const std::string& s) {
    if (t) t->SetText(s);
}
void SetActive(engine::Element* e, bool on) {
    if (e) e->SetActive(on);
}
}  // namespace

// The registered names follow the scene files' spelling, so renaming one cuts it off from the
// scene data that uses it.
const engine::meta::TypeInfo& ScratchCtrl::StaticType() {
    static const auto t = engine::meta::TypeInfo::Make<ScratchCtrl, engine::Component>("ScratchCtrl")
                              .Field("card1", &ScratchCtrl::card1)
                              .Field("card2", &ScratchCtrl::card2)
                              .Field("TitelText", &ScratchCtrl::TitelText)
                              .Field("TitelImage", &ScratchCtrl::TitelImage)
                              .Field("TitelSprites", &ScratchCtrl::TitelSprites)
                              .Field("ContextText", &ScratchCtrl::ContextText)
                              .Field("MoreReward", &ScratchCtrl::MoreReward)
                              .Field("RewardPnelRtf", &ScratchCtrl::RewardPnelRtf)
                              .Field("RewardPanelText", &ScratchCtrl::RewardPanelText)
                              .Field("DoubleRewardBtn", &ScratchCtrl::DoubleRewardBtn)
                              .Field("DoubleRewardText", &ScratchCtrl::DoubleRewardText)
                              .Field("ScratchImageCtrl_", &ScratchCtrl::ScratchImageCtrl_)
                              .Field("CloseRewardCountDownText", &ScratchCtrl::CloseRewardCountDownText)
                              .Field("CloseBtnGo", &ScratchCtrl::CloseBtnGo)
                              .Method("CloseRewardPanel", &ScratchCtrl::CloseRewardPanel)
                              .Method("ShowADDouble", &ScratchCtrl::ShowADDouble);
    return t;
}

void ScratchCtrl::Start() {
    // A sprite makes its picture on first use, and the areas read the cover's picture directly:
    // made here, before the first card covers them (a white cover otherwise).
    for (auto* area : {card1, card2})
        if (area && area->coverSprite) area->coverSprite->Pixels();
    // The prize panel waits for both areas, so a card with one of them missing never gets there by
    // scratching.
    if (card1) card1->onProgress.AddListener([this](float p) { CardProgress(1, p); });
    if (card2) card2->onProgress.AddListener([this](float p) { CardProgress(2, p); });
}

// The timer's callbacks use this object, so the timer must stop before the object goes.
void ScratchCtrl::OnDestroy() { closeCountDown_.Cancel(); }

// Ten thousand units make one yuan, so 500 becomes "0.05".
std::string ScratchCtrl::YuanText(int64_t amount) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(amount) / 10000.0);
    return buf;
}

// Only type 1 counts as coins: 4000 reads "+4000金币" for type 1 and "+0.40元" for any other type.
std::string ScratchCtrl::PrizeText(int32_t prizeType, int64_t amount) {
    if (prizeType == 1) return "+" + std::to_string(amount) + "金币";
    return "+" + YuanText(amount) + "元";
}

void ScratchCtrl::SetAreasInteractable(bool on) {
    for (auto* area : {card1, card2})
        if (area) area->interactable = on;
}

void ScratchCtrl::ResetAreas() {
    for (auto* area : {card1, card2}) {
        if (!area) continue;
        area->Cover();
        area->ResetProgress();
    }
}

void ScratchCtrl::GoBack() {
    if (GambingPage* page = GambingPage::Instance(); page && page->SubPage) page->SubPage->BackBtnOnclick();
}

void ScratchCtrl::Show(int32_t id) {
    // Advanced first, so replies still under way for the previous card no longer match.
    const uint64_t serial = ++serial_;
    cardId = id;
    closeCountDown_.Cancel();
    closeCountDown_ = {};
    // Nothing of the previous card may show or be reported before this card's prize arrives.
    RewardAmount = 0;
    baseAmount_ = 0;
    type = 0;
    prizeReady_ = rewardOpen_ = multiplied_ = closing_ = false;
    card1Over = card2Over = false;
    SetActive(RewardPnelRtf, false);
    SetText(MoreReward, "");
    if (ScratchImageCtrl_) ScratchImageCtrl_->ResetImage(id);

    const ScratchCardInfo& info = ScratchCardTable::Get(id);
    SetText(TitelText, info.Title);
    // The title picture follows the table's wording because the server's type is not known yet;
    // the prize texts go by type instead.
    const bool coins = info.Title.find("金币") != std::string::npos;
    if (TitelImage && TitelSprites.size() >= 2) TitelImage->SetSprite(TitelSprites[coins ? 1 : 0]);
    SetText(ContextText, "集齐3个" + info.Item + "即可赢大奖");

    ResetAreas();
    // Locked until the reply: CardProgress ignores progress while prizeReady_ is false, so earlier
    // scratching would not count.
    SetAreasInteractable(false);
    element()->SetActive(true);

    HttpHandler::PostRequest(
        "/game/beforeGuaGuaLe", {},
        [this, serial](const nlohmann::json& data) {
            if (serial != serial_ || !element()->ActiveSelf()) return;  // that card was left meanwhile
            // A missing value, or a reply that is not an object, becomes -1 and sends the player
            // back; zero passes as an amount.
            const int64_t value = data.is_object() && data.contains("value") ? DataUtil::ToInt64(data["value"], -1) : -1;
            if (value < 0) {
                engine::log::Error("/game/beforeGuaGuaLe answered no prize value: {}", data.dump().substr(0, 120));
                TipsPage::ShowTip("刮刮卡数据异常，请稍后再试");
                GoBack();
                return;
            }
            // A reply without a type counts as cash. baseAmount_ keeps the server's figure for the
            // multiplier, while RewardAmount is the one shown on the panel and reported.
            type = DataUtil::TryGetInt(data, "type", 0);
            RewardAmount = baseAmount_ = value;
            if (type == 1) SetText(MoreReward, std::to_string(value) + "金币");
            else SetText(MoreReward, YuanText(value) + "元现金");
            prizeReady_ = true;
            SetAreasInteractable(true);
        },
        HttpHandler::RefusalCallback([this, serial](const std::string& msg) {
            TipsPage::ShowTip(msg);
            // Only the card that asked may be left; after another Show, going back would throw the
            // player out of the newer card.
            if (serial == serial_) GoBack();
        }));
}

// Advancing serial_ makes replies pending for the hidden card drop out. A card that is already
// inactive returns early and keeps its serial.
void ScratchCtrl::Hide() {
    if (!element()->ActiveSelf()) return;
    ++serial_;
    closeCountDown_.Cancel();
    closeCountDown_ = {};
    element()->SetActive(false);
    ResetAreas();
}

// Say area 1 reaches 0.7: card1Over is set and the rest of the area is revealed, but the panel
// opens only when area 2 has got there too. A cardID other than 1 or 2 leaves `over` null and is
// ignored.
void ScratchCtrl::CardProgress(int32_t cardID, float progress) {
    if (!prizeReady_ || progress < RevealAt) return;
    bool* over = cardID == 1 ? &card1Over : cardID == 2 ? &card2Over : nullptr;
    engine::gui::ScratchSurface* area = cardID == 1 ? card1 : cardID == 2 ? card2 : nullptr;
    if (!over || *over) return;
    // Marked before the reveal: the reveal reports its progress at once and comes back here.
    *over = true;
    if (area) area->RevealAll();
    if (card1Over && card2Over) OpenReward();
}

void ScratchCtrl::OpenReward() {
    if (rewardOpen_) return;
    rewardOpen_ = true;
    Event(UMengEvent::ShaveCard_Receive);
    if (AudioMgr* audio = AudioMgr::Instance()) audio->PlayRewardSound();
    SetActive(RewardPnelRtf, true);
    SetActive(DoubleRewardBtn, true);
    if (RewardPanelText) {
        RewardPanelText->SetColor(kPanelTextColor);
        RewardPanelText->SetText(PrizeText(type, RewardAmount));
    }
    SetText(DoubleRewardText, "");
    if (AdMgr* ads = AdMgr::Instance()) ads->ShowExpressFeedAd(FeedAdTop);
    // The close button stays hidden for CloseDelay seconds with the countdown text in its place;
    // the timer's end swaps the two.
    SetActive(CloseBtnGo, false);
    if (CloseRewardCountDownText) {
        CloseRewardCountDownText->element()->SetActive(true);
        CloseRewardCountDownText->SetText("3s");
    }
    closeCountDown_.Cancel();
    closeCountDown_ = engine::StartTimer(
        CloseDelay,
        [this] {
            closeCountDown_ = {};
            SetActive(CloseBtnGo, true);
            if (CloseRewardCountDownText) CloseRewardCountDownText->element()->SetActive(false);
        },
        {.repeat = false, .mode = engine::TimeMode::Scaled, .owner = this, .onTick = [this](double e) {
             // `e` is the time elapsed, rounded up to whole seconds left: 0.4 gives ceil(2.6),
             // "3s", and 2.1 gives ceil(0.9), "1s".
             SetText(CloseRewardCountDownText, std::to_string(static_cast<int>(std::ceil(CloseDelay - e))) + "s");
         }});
}

void ScratchCtrl::ShowADDouble() {
    if (!rewardOpen_ || multiplied_ || closing_) return;
    Event(UMengEvent::ShaveCard_DoubleClick);
    // The reward can come after the card was left, multiplied or closed, so `pay` repeats the
    // entry checks and compares this serial.
    const uint64_t serial = serial_;
    auto pay = [this, serial] {
        // Once, on the base amount, and never after the close went out.
        if (serial != serial_ || !rewardOpen_ || multiplied_ || closing_) return;
        multiplied_ = true;
        Event(UMengEvent::ShaveCard_DoubleReceive);
        if (RewardPanelText) {
            RewardPanelText->SetColor(kPanelTextColor);
            RewardPanelText->SetText("翻倍奖励");
        }
        SetActive(DoubleRewardBtn, false);
        // A base of 2000 drawn with factor 3 becomes 6000. CloseRewardPanel sends this same
        // RewardAmount, so the text and the report agree.
        RewardAmount = baseAmount_ * engine::SharedRandom().Range(3, 5);
        SetText(DoubleRewardText, PrizeText(type, RewardAmount));
    };
    if (AdMgr* ads = AdMgr::Instance()) ads->DoubleReward(pay);
}

void ScratchCtrl::CloseRewardPanel() {
    if (!rewardOpen_ || closing_) return;
    // Set before the request goes out: it blocks a second press and a late multiplier, so the
    // amount captured below stays the one on the panel.
    closing_ = true;
    if (AdMgr* ads = AdMgr::Instance()) ads->HideFeedAd();
    const uint64_t serial = serial_;
    const int64_t amount = RewardAmount;
    HttpHandler::PostRequest(
        "/game/afterGuaGuaLe", {{"gold", std::to_string(amount)}},
        [this, serial, amount](const nlohmann::json& data) {
            // With the serial unchanged, cardId below is still the card this amount was won on.
            if (serial != serial_) return;
            if (data.is_object() && data.contains("guagualeDate"))
                UserInfo::guagualeDate = Utils::TimeStampToDateTime(DataUtil::ToInt64(data["guagualeDate"], 0));
            engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, static_cast<int64_t>(UserInfo::DiamondCnt + amount));
            SetActive(RewardPnelRtf, false);
            // closing_ stays set after an accepted report until the next Show clears it.
            rewardOpen_ = false;
            if (GambingPage* page = GambingPage::Instance(); page && page->MainPage_) page->MainPage_->OverCard(cardId);
            GoBack();
        },
        HttpHandler::RefusalCallback([this](const std::string& msg) {
            // Refused: the panel and the card stay, the player can try again.
            closing_ = false;
            TipsPage::ShowTip(msg);
        }));
}
