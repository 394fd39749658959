/*
 * Runs the daily sign-in step of the start-up chain. A bus message reaches Init, which either
 * finds today's reward taken or builds the list of days and shows it. Taking the reward goes
 * through an ad and a server request to ReceiveRewardHandler, which records the date. Reward
 * taken, already taken and closed by hand all meet in HandOn, which starts the next step; in hide
 * mode Init stops before that. Dates rest on a server clock made from the login stamp plus the
 * running time since it was first seen.
 */
#include "game/rewards/SignPage.h"

#include "engine/base/App.h"
#include "engine/base/DateTime.h"
#include "engine/base/Log.h"
#include "engine/scene/Element.h"
#include "engine/store/SettingsStore.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/net/UMengEvent.h"
#include "game/rewards/RewardReply.h"
#include "game/rewards/TipsPage.h"

#include <charconv>
#include <cmath>

SignPage* SignPage::ins = nullptr;
bool SignPage::isSignPageOpen = false;

namespace {

constexpr int64_t kDayMs = 86'400'000;

// The login stamp last seen and the real time it was first seen at.
int64_t seenStampMs = -1;
// This pair lives outside the page, so a recreated page goes on counting from the same first
// sighting. The initial -1 makes the first login stamp register as new.
double seenAtRealtime = 0;

// Unscaled time, so pausing or slowing the game does not hold back the server clock. Without a
// running app it is 0.
double Realtime() {
    auto* app = engine::App::Current();
    return app ? app->GetTime().unscaledTime : 0.0;
}

// The value is stored as text under a key for each player. A missing key reads as "0", and so does
// anything that is not a number from start to end: "123abc" parses its digits but leaves a rest
// and is rejected. A result of 0 falls on day 0, which counts as not signed in today.
int64_t LastSignMs() {
    const std::string text = engine::Settings().GetString(SettingKeys::LastSign(UserInfo::PlayerID), "0");
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        engine::log::Error("\"lastSign_{}\" is not a number (\"{}\"); read as 0", UserInfo::PlayerID, text);
        return 0;
    }
    return value;
}

SDKMgr* Analytics() { return SDKMgr::Instance(); }

}  // namespace

const engine::meta::TypeInfo& SignPage::SignItem::StaticType() {
    using engine::meta::Access;
    static const auto type = engine::meta::TypeInfo::Make<SignItem, UIBinding::ItemContext>("SignItem")
                                 .Field("_privateDayTextProperty", &SignItem::_privateDayTextProperty, Access::NonPublic)
                                 .Field("_privateRewardTextProperty", &SignItem::_privateRewardTextProperty, Access::NonPublic)
                                 .Field("_privateBgImageProperty", &SignItem::_privateBgImageProperty, Access::NonPublic)
                                 .Field("_privateGetIndexProperty", &SignItem::_privateGetIndexProperty, Access::NonPublic);
    return type;
}

// The value is the state of a row: 0 for a day already taken, 1 for the one due now, 2 for a later
// one. The second property singles out the due row: it is 1 for state 1 and 0 for the other two.
void SignPage::SignItem::SetItem(int32_t i) {
    _privateBgImageProperty.SetValue(i, false);
    _privateGetIndexProperty.SetValue(i == 1 ? 1 : 0, false);
}

const engine::meta::TypeInfo& SignPage::StaticType() {
    using engine::meta::Access;
    static const auto type = engine::meta::TypeInfo::Make<SignPage, UIBinding::ComponentContext>("SignPage")
                                 .Field("child", &SignPage::child)
                                 .Field("mask", &SignPage::mask)
                                 .Field("BgRtf", &SignPage::BgRtf)
                                 .Field("_privateDoubleBtnProperty", &SignPage::_privateDoubleBtnProperty, Access::NonPublic)
                                 .Field("_privateCloseBtnProperty", &SignPage::_privateCloseBtnProperty, Access::NonPublic)
                                 .Field("_privateNormalFontProperty", &SignPage::_privateNormalFontProperty, Access::NonPublic)
                                 .Accessor<SignPage>("SignCollection", &SignPage::SignCollection)
                                 .Method("ReceiveReward", &SignPage::ReceiveReward)
                                 .Method("ClosePanel", &SignPage::ClosePanel);
    return type;
}

void SignPage::Awake() {
    ins = this;
    if (child) child->SetActive(false);
    if (mask) mask->SetActive(false);
    openListener_ = engine::Bus().AddListener(Constant::MSG_OpenSignPage, [this] { Init(); });
}

// isSignPageOpen is static and would otherwise stay true after the page is gone. The tween is
// stopped because its callback writes to the background element.
void SignPage::OnDestroy() {
    *alive_ = false;
    scaleTween_.Kill();
    engine::Bus().RemoveListener(openListener_);
    if (ins == this) ins = nullptr;
    isSignPageOpen = false;
}

// Looks for a new stamp on each update, so its arrival is timed close to when it happened. If
// ServerNowMs alone did this, the time between login and its first call would be missing from the
// clock.
void SignPage::Update() {
    const int64_t stamp = LoginStampMs();
    if (stamp != seenStampMs) {
        seenStampMs = stamp;
        seenAtRealtime = Realtime();
    }
}

// Measures ServerTime from Unix time 0 as expressed in the device's zone. When ServerTime is in
// that zone too, the offset cancels out and the result is plain Unix milliseconds. Rounding
// removes floating-point residue that a bare cast would truncate.
int64_t SignPage::LoginStampMs() {
    return static_cast<int64_t>(
        std::llround((UserInfo::ServerTime - engine::DateTime::FromUnixMsDeviceZone(0)).TotalMilliseconds()));
}

// A stamp first seen at 10.0 s and read at 12.5 s gives the stamp plus 2500 ms. A new login
// changes the stamp and restarts the count, so elapsed time is not added twice.
int64_t SignPage::ServerNowMs() {
    const int64_t stamp = LoginStampMs();
    if (stamp != seenStampMs) {
        seenStampMs = stamp;
        seenAtRealtime = Realtime();
    }
    return stamp + static_cast<int64_t>(std::llround((Realtime() - seenAtRealtime) * 1000.0));
}

bool SignPage::TodayReceive() {
    // When all configured days are used up there is nothing left to take, which is treated like
    // "done today": with 7 rows, a SignDayNum of 7 ends here.
    if (UserInfo::SignDayNum >= static_cast<int32_t>(ConfigInfo::SignConfigs.size())) return true;
    // Compares whole day numbers, not a 24-hour distance. A sign-in at 86,399,999 ms is day 0 and
    // one millisecond later is day 1, so a new reward can be due shortly after the last.
    return ServerNowMs() / kDayMs == LastSignMs() / kDayMs;
}

// Covers the digits 0 to 9; any other number gives an empty string.
std::string SignPage::NumberCast(int32_t i) {
    static const char* const numerals[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    return i >= 0 && i <= 9 ? numerals[i] : "";
}

bool SignPage::IsShowing() const { return child && child->ActiveSelf(); }

void SignPage::Init() {
    auto* game = GameMgr::Instance();
    if (game && game->IsHideMode) return;
    // The chain reaches the sign-in once per run (a repeated login must not fill the list twice).
    if (initDone_) return;
    initDone_ = true;
    if (TodayReceive()) {
        if (child) child->SetActive(false);
        if (mask) mask->SetActive(false);
        IsTodayReceive = true;
        // With nothing to show, the chain must still move on, or the start-up would stop here.
        HandOn();
        return;
    }
    SetDoubleBtn(!IsTodayReceive);
    // The close button follows IsTodayReceive at this point; a refused request turns it on later,
    // in SendSignIn.
    SetCloseBtn(IsTodayReceive);
    SetNormalFont(false);
    engine::After(2.0, [this] { SetNormalFont(true); }, this);
    OpenPanel();
}

void SignPage::OpenPanel() {
    isSignPageOpen = true;
    if (auto* ads = AdMgr::Instance()) ads->ShowExpressFeedAd(0.55f);
    if (mask) mask->SetActive(true);
    if (child) child->SetActive(true);
    if (element()) element()->SetAsLastSibling();
    if (BgRtf) {
        // A local copy, so the tween callback holds the element itself and does not reach through
        // the page.
        engine::Element* bg = BgRtf;
        scaleTween_.Kill();
        scaleTween_ = engine::TweenVector3(bg->LocalScale(), {1, 1, 1}, 0.2, [bg](engine::Vector3 s) { bg->SetLocalScale(s); }, this);
    }
    const auto& rows = ConfigInfo::SignConfigs;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto item = std::make_shared<SignItem>();
        const auto day = static_cast<int32_t>(i);
        // SignDayNum is the number of days already taken and thus also the zero-based index of the
        // due row. With 2, rows 0 and 1 get state 0, row 2 gets 1 and later rows get 2; the label
        // adds one, so row 2 reads "第三天".
        item->SetItem(day == UserInfo::SignDayNum ? 1 : day < UserInfo::SignDayNum ? 0 : 2);
        item->SetDayText("第" + NumberCast(day + 1) + "天");
        item->SetRewardText("X" + std::to_string(rows[i].Reward));
        signCollection_.Add(item);
    }
}

// Called by name through the type's method table, so the argument arrives untyped. It has to hold
// exactly an int32_t; a missing argument or another type counts as 0, the ordinary reward.
void SignPage::ReceiveReward(const engine::meta::Args& isDouble) {
    if (requesting_) return;  // the sign-in is on its way
    int32_t value = 0;
    if (!isDouble.empty()) {
        if (const auto* v = std::any_cast<int32_t>(&isDouble[0])) value = *v;
    }
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
    auto* ads = AdMgr::Instance();
    if (!ads) {
        engine::log::Error("no ad service in the scene; the sign-in cannot be taken");
        return;
    }
    // 1 asks for the double reward after a rewarded video; other values take the full-screen ad.
    // The request lock is set in SendSignIn, so if two taps both lead to an ad callback, the
    // second request is dropped there.
    if (value == 1) {
        if (auto* sdk = Analytics()) sdk->UpdateUMengEvent(UMengEvent::Sign_DoubleClick);
        ads->DoubleReward([this, alive = alive_] {
            if (!*alive) return;
            if (auto* sdk = Analytics()) sdk->UpdateUMengEvent(UMengEvent::Sign_DoubleReceive);
            SendSignIn(1);
        });
    } else {
        ads->ShowFullAd([this, alive = alive_, value] {
            if (!*alive) return;
            if (auto* sdk = Analytics()) sdk->UpdateUMengEvent(UMengEvent::Sign_OrdinaryReceive);
            SendSignIn(value);
        });
    }
}

void SignPage::SendSignIn(int32_t isDouble) {
    if (requesting_) return;
    requesting_ = true;
    // The server gets the one-based number of the day being claimed: with two days taken it is
    // sent "3".
    HttpHandler::PostRequest(
        "/game/signDay", {{"isDouble", std::to_string(isDouble)}, {"signDayNum", std::to_string(UserInfo::SignDayNum + 1)}},
        [this, alive = alive_](const nlohmann::json& data) {
            if (!*alive) return;
            requesting_ = false;
            ReceiveRewardHandler(data);
        },
        [this, alive = alive_](const std::string& msg) {
            if (!*alive) return;
            requesting_ = false;
            // The panel stays, and its close button lets the start-up go on.
            TipsPage::ShowTip(msg);
            SetCloseBtn(true);
        });
    isSignPageOpen = false;
}

void SignPage::ReceiveRewardHandler(const nlohmann::json& data) {
    // The sign-in counts for the server's day of the reply, not of the login.
    engine::Settings().SetString(SettingKeys::LastSign(UserInfo::PlayerID), std::to_string(ServerNowMs()));
    // Without an integer "signDay" the old day number stays, but the date saved above already
    // makes TodayReceive true for today.
    if (data.is_object() && data.contains("signDay") && data["signDay"].is_number_integer())
        UserInfo::SignDayNum = data["signDay"].get<int32_t>();
    RewardReply::BroadcastDiamondTotal(data, "sign-in");
    if (child) child->SetActive(false);
    if (mask) mask->SetActive(false);
    HandOn();
}

// Closing saves no date, so an unclaimed day remains open. If a request is still under way, its
// reply is recorded as usual and its HandOn call does nothing.
void SignPage::ClosePanel() {
    if (auto* ads = AdMgr::Instance()) ads->HideFeedAd();
    if (child) child->SetActive(false);
    if (mask) mask->SetActive(false);
    isSignPageOpen = false;
    HandOn();
}

void SignPage::HandOn() {
    if (handedOn_) return;
    // Set before the broadcast, so a listener that leads back here cannot send the message a
    // second time.
    handedOn_ = true;
    engine::Bus().Broadcast(Constant::MSG_OpenAgreementPage);
}
