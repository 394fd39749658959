/*
 * Shows a level-up figure with an optional reward and passes control back to the opener through a
 * one-shot callback. Each opening gets a new number and fresh flags; the claim then runs from
 * button to video to server request to ClaimReply, carrying that number along. Replies compare it
 * with the current one, so a late answer cannot close or unlock a later opening. All three buttons
 * end in Finish, the reward button by way of a successful reply.
 */
#include "game/rewards/NewManPage.h"

#include "engine/base/Log.h"
#include "engine/gui/Image.h"
#include "game/ads/AdMgr.h"
#include "game/core/GameMgr.h"
#include "game/core/Utils.h"
#include "game/net/HttpHandler.h"
#include "game/quiz/DoubleRewardCtrl.h"
#include "game/rewards/RewardReply.h"
#include "game/rewards/TipsPage.h"
#include "game/widgets/RenderTex.h"
#include "game/widgets/VesselRefresh.h"

#include <utility>

// Static, so it can be set before the page exists. It is emptied before it is run, which lets the
// callback store a new one for the next opening.
std::function<void()> NewManPage::CloseCallBack;

const engine::meta::TypeInfo& NewManPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<NewManPage, UIRoot<NewManPage, int32_t>>("NewManPage")
                                 QUIZ_PROPERTY_FIELD(NewManPage, JewelCount)
                                 .Method("Close_Btn_Fun", &NewManPage::Close_Btn_Fun)
                                 .Method("ContinueGame_Btn_Fun", &NewManPage::ContinueGame_Btn_Fun)
                                 .Method("Reward_Btn_Fun", &NewManPage::Reward_Btn_Fun);
    return type;
}

void NewManPage::Awake() {
    UIRoot<NewManPage, int32_t>::Awake();
    const VesselRefreshFinder finder = VesselRefresh::Finder(element(), "NewManPage");
    image = finder.GetComponent<engine::gui::RawImage>("RawImage");
    JewelObj = finder.GetElement("JewelObj");
    GetRewardObj = finder.GetElement("GetRewardObj");
    ContinueObj = finder.GetElement("ContinueObj");
    if (engine::Element* c = Child()) c->SetActive(false);
}

// Clears alive_ first: ad and server callbacks hold their own copy of that pointer and return
// before touching the destroyed page. The texture listener captures plain `this` without such a
// check, so it has to be removed.
void NewManPage::OnDestroy() {
    *alive_ = false;
    RenderTex::RemoveListener(this);
    UIRoot<NewManPage, int32_t>::OnDestroy();
}

void NewManPage::ShowUI(int32_t i) {
    auto* game = GameMgr::Instance();
    if (game && game->IsHideMode) {
        if (auto done = std::exchange(CloseCallBack, nullptr)) done();
        return;
    }
    UIRoot<NewManPage, int32_t>::ShowUI(i);
}

// Raising opening_ cuts off callbacks of the previous opening. If a claim was sent with 1 and the
// page opens again as 2, the reply still carrying 1 leaves the new flags alone.
void NewManPage::OnUIShow(int32_t number) {
    opening_ += 1;
    handedOn_ = false;
    claiming_ = false;
    SetJewelNumber(number);
    RenderTex::SetRender(true);
    RenderTex::AddListener(this, [this](const engine::gfx::TexturePtr& texture) { ShowMan(texture); });
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
}

// The image is switched off here and comes back in ShowMan with the next picture, so reopening
// does not start with the old figure.
void NewManPage::OnUIHiden() {
    RenderTex::RemoveListener(this);
    if (image) image->element()->SetActive(false);
}

// Zero swaps the amount and the reward button for the continue button. For 2000 the amount and
// reward button are on and continue is off.
void NewManPage::SetJewelNumber(int32_t number) {
    SetJewelCount("+" + Utils::ToCNY(number) + " 元");
    const bool reward = number != 0;
    if (JewelObj) JewelObj->SetActive(reward);
    if (GetRewardObj) GetRewardObj->SetActive(reward);
    if (ContinueObj) ContinueObj->SetActive(!reward);
}

void NewManPage::ShowMan(const engine::gfx::TexturePtr& texture) {
    if (!image) return;
    // The renderer hands the same picture on every step: only a new one needs the image touched.
    if (image->texture() != texture) image->SetTexture(texture);
    engine::Element* e = image->element();
    // Activated after the texture is set, so the image does not appear empty.
    if (!e->ActiveSelf()) e->SetActive(true);
    if (e->LocalScale() != RenderTex::CurrImageSize) e->SetLocalScale(RenderTex::CurrImageSize);
}

// Hides the page and hands on to whoever opened it, once per opening.
void NewManPage::Finish() {
    // Hiding comes before the check, so a repeated call still closes the page; just the callback
    // is limited to one run.
    HidenUI();
    if (handedOn_) return;
    // Set before the callback runs. If the callback opens the page again, OnUIShow resets the flag
    // to false, and setting it afterwards would mark that new opening as finished.
    handedOn_ = true;
    if (auto done = std::exchange(CloseCallBack, nullptr)) done();
}

void NewManPage::Close_Btn_Fun() { Finish(); }

void NewManPage::ContinueGame_Btn_Fun() { Finish(); }

// claiming_ is raised when the ad service calls back, not on the click, so a video that brings no
// callback leaves the button usable. If two clicks both lead to a callback, the second one finds
// claiming_ set and sends nothing.
void NewManPage::Reward_Btn_Fun() {
    if (claiming_ || handedOn_) return;  // the reward is on its way, or the page is done
    auto* ads = AdMgr::Instance();
    if (!ads) {
        engine::log::Error("no ad service: the level-up reward cannot be asked for");
        return;
    }
    const int32_t opening = opening_;
    ads->LevelUpReward([this, alive = alive_, opening] {
        // alive has to be tested first, because the other three conditions read members of the
        // page. A video finished after the page was closed or reopened makes no request.
        if (!*alive || claiming_ || opening != opening_ || handedOn_) return;
        claiming_ = true;
        HttpHandler::PostRequest(
            "/game/update", {{"adType", "1"}},
            [this, alive, opening](const nlohmann::json& data) {
                if (*alive) ClaimReply(opening, data);
            },
            HttpHandler::RefusalCallback([this, alive, opening](const std::string& msg) {
                if (!*alive) return;
                if (opening == opening_) claiming_ = false;  // the page stays: the player may try again
                TipsPage::ShowTip(msg);
            }));
    });
}

// A reply for opening 3 that arrives during opening 4 shows its banner and updates the total, but
// changes no flag and closes nothing. If the page was closed without being reopened, the numbers
// match and Finish runs again, where handedOn_ stops a second callback.
void NewManPage::ClaimReply(int32_t opening, const nlohmann::json& data) {
    if (opening == opening_) claiming_ = false;
    int64_t amount = 0;
    if (data.is_object() && data.contains("redDiamond") && data["redDiamond"].is_number_integer())
        amount = data["redDiamond"].get<int64_t>();
    else
        engine::log::Warning("level-up reward reply without a numeric \"redDiamond\"");
    // The server paid: the banner and the total follow even when the page was closed meanwhile.
    DoubleRewardCtrl::ShowBanner(2, amount, false);
    RewardReply::BroadcastDiamondTotal(data, "level-up reward");
    if (opening == opening_) Finish();
}
