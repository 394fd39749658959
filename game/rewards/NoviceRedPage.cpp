/*
 * Runs a start-up pop-up in which up to two packets are claimed in sequence, then broadcasts the
 * message that opens the sign-in. Construct waits until hide mode is known, AddListener then waits
 * for the game data, and Init decides between showing a packet and going straight to ClosePanel.
 * redCount is the shared state: 1 is the first packet, 2 the second, 3 the result panel. A claim
 * advances it before the request, and the reply opens the panel it names.
 */
#include "game/rewards/NoviceRedPage.h"

#include "engine/base/Log.h"
#include "engine/base/Timer.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "engine/store/SettingsStore.h"
#include "game/ads/AdMgr.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/net/UMengEvent.h"
#include "game/rewards/RewardReply.h"

const engine::meta::TypeInfo& NoviceRedPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<NoviceRedPage, engine::Component>("NoviceRedPage")
                                 .Field("child", &NoviceRedPage::child)
                                 .Field("mask", &NoviceRedPage::mask)
                                 .Field("Red1", &NoviceRedPage::Red1)
                                 .Field("Red2", &NoviceRedPage::Red2)
                                 .Field("Red3", &NoviceRedPage::Red3)
                                 .Field("CloseBtn", &NoviceRedPage::CloseBtn)
                                 .Field("Red1Btn", &NoviceRedPage::Red1Btn)
                                 .Field("Red2Btn", &NoviceRedPage::Red2Btn)
                                 .Field("DoneBtn", &NoviceRedPage::DoneBtn)
                                 .Field("CloseButton", &NoviceRedPage::CloseButton)
                                 .Field("AmountText", &NoviceRedPage::AmountText);
    return type;
}

// Both packet buttons lead to BGClick, which picks the claim from redCount, and both ways out lead
// to ClosePanel.
void NoviceRedPage::Construct() {
    redCount = 1;
    if (child) child->SetActive(false);
    if (mask) mask->SetActive(false);
    if (Red1Btn) Red1Btn->onClick.AddListener([this] { BGClick(); });
    if (Red2Btn) Red2Btn->onClick.AddListener([this] { BGClick(); });
    if (DoneBtn) DoneBtn->onClick.AddListener([this] { ClosePanel(); });
    if (CloseButton) CloseButton->onClick.AddListener([this] { ClosePanel(); });
    auto* game = GameMgr::Instance();
    // If hide mode has already been settled, its message may have gone out before this page
    // existed, so waiting for it could stall the chain. Otherwise the decision is put off until
    // the message arrives.
    if (game && game->IsHideModeInit) AddListener();
    else listeners_.push_back(engine::Bus().AddListener(Constant::MSG_HideModeInitOver, [this] { AddListener(); }));
}

// The bus listeners capture plain `this` and are removed here; ad and server callbacks are stopped
// through alive_ instead.
void NoviceRedPage::OnDestroy() {
    *alive_ = false;
    for (auto& h : listeners_) engine::Bus().RemoveListener(h);
    listeners_.clear();
}

void NoviceRedPage::AddListener() {
    auto* game = GameMgr::Instance();
    if (game && game->IsHideMode) return;  // hide mode: no novice packets, and the sign-in is not opened from here
    listeners_.push_back(engine::Bus().AddListener(Constant::MSG_DataInitOver, [this] { Init(); }));
}

bool NoviceRedPage::IsShowing() const { return child && child->ActiveSelf(); }

void NoviceRedPage::Init() {
    if (isShown) return;  // a repeated login broadcasts the data message again
    isShown = true;
    auto& settings = engine::Settings();
    // With nothing stored the count is 1 and the packet is shown. The count is then saved as 2, so
    // the next launch fails this test and goes directly to ClosePanel, which still starts the
    // sign-in.
    const int32_t count = settings.GetInt(SettingKeys::OpenGameCount, 1);
    if (count <= 1) {
        const int32_t stage = settings.GetInt(SettingKeys::NoviceRedCount, 1);
        redCount = stage;
        // Stages 1 and 2 have a packet to offer. Stage 3 falls through to ClosePanel.
        if (stage < 3) {
            OpenRedPage(stage);
            if (CloseBtn) CloseBtn->SetActive(false);
            // The close button stays away for the first three seconds. Passing `this` ties the
            // timer to the page, so ClosePanel can cancel it.
            engine::After(3.0, [this] { if (CloseBtn) CloseBtn->SetActive(true); }, this);
            if (mask) mask->SetActive(true);
            if (child) child->SetActive(true);
            settings.SetInt(SettingKeys::OpenGameCount, count + 1);
            return;
        }
    }
    ClosePanel();
}

// Panel numbers start at 1: pageIndex 2 matches i = 1 and turns on Red2 alone. A number outside 1
// to 3 turns all three off.
void NoviceRedPage::OpenRedPage(int32_t pageIndex) {
    engine::Element* panels[] = {Red1, Red2, Red3};
    for (int i = 0; i < 3; ++i)
        if (panels[i]) panels[i]->SetActive(pageIndex == i + 1);
}

// With redCount at 3 neither branch applies, so a late click on a packet does nothing.
void NoviceRedPage::BGClick() {
    if (redCount == 2) GetRed(true);
    else if (redCount == 1) GetRed(false);
}

// isDouble selects the second packet: its events, its request and the panel that follows. The lock
// is set in the ad callback, so a click without a finished video does not block the next one.
void NoviceRedPage::GetRed(bool isDouble) {
    if (claiming_) return;  // the packet is being opened
    auto* sdk = SDKMgr::Instance();
    if (sdk) sdk->UpdateUMengEvent(isDouble ? UMengEvent::NoviceRed2_Click : UMengEvent::NoviceRed1_Click);
    auto* ads = AdMgr::Instance();
    if (!ads) {
        engine::log::Error("no ad service in the scene; the novice red packet cannot be opened");
        return;
    }
    ads->DoubleReward([this, alive = alive_, isDouble] {
        if (!*alive || claiming_) return;
        claiming_ = true;
        auto* sdk = SDKMgr::Instance();
        // Already names the panel for the reply: after the first packet 2 leads to Red2, after the
        // second 3 leads to Red3. The visible panel changes later, in ReceiveRedCallback.
        redCount = isDouble ? 3 : 2;
        engine::Settings().SetInt(SettingKeys::NoviceRedCount, 3);
        if (sdk) sdk->UpdateUMengEvent(isDouble ? UMengEvent::NoviceRed2_Receive : UMengEvent::NoviceRed1_Receive);
        auto onReply = [this, alive](const nlohmann::json& data) {
            if (!*alive) return;
            claiming_ = false;
            ReceiveRedCallback(data);
        };
        // A failed claim ends the whole pop-up instead of offering a retry, so the start-up chain
        // goes on to the sign-in.
        auto onError = [this, alive] {
            if (!*alive) return;
            claiming_ = false;
            ClosePanel();
        };
        if (isDouble) HttpHandler::ReceiveRedPacketPointDouble(onReply, onError);
        else HttpHandler::ReceiveRedPacketPoint(onReply, onError);
    });
}

// The total and the amount come from separate fields of the reply. Without an integer "diamond"
// the label keeps its text and the panel still changes. If the player closed the pop-up meanwhile,
// the total is still broadcast, but child and mask stay hidden.
void NoviceRedPage::ReceiveRedCallback(const nlohmann::json& data) {
    RewardReply::BroadcastDiamondTotal(data, "novice red packet");
    if (AmountText && data.is_object() && data.contains("diamond") && data["diamond"].is_number_integer())
        AmountText->SetText("+" + std::to_string(data["diamond"].get<int64_t>()));
    OpenRedPage(redCount);
}

void NoviceRedPage::ClosePanel() {
    if (child) child->SetActive(false);
    if (mask) mask->SetActive(false);
    // Without this the pending timer would still switch on CloseBtn after the pop-up has closed.
    engine::CancelTimers(this);
    // The close button and a failed claim's error action can both end the pop-up: the sign-in
    // opens once.
    if (handedOn_) return;
    handedOn_ = true;
    engine::Bus().Broadcast(Constant::MSG_OpenSignPage);
}
