/*
 * Links the game with its native side through one bridge looked up in Construct. Calls go out by
 * class and method name, and the WeChat code comes back through a named receiver into
 * WXLoginCallBack, which posts it to the server and then logs in again. Without a bridge, the
 * native calls are skipped. The receiver and the server reply can both arrive late, so they check
 * a shared alive flag that OnDestroy clears.
 */
#include "game/net/SDKMgr.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Services.h"
#include "engine/native/AdSdk.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/TipsPage.h"

using engine::native::Bridge;

const engine::meta::TypeInfo& SDKMgr::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<SDKMgr, engine::Component>("SDKMgr")
                                 .Field("wx_appid", &SDKMgr::wx_appid)
                                 .Field("_iosAppID", &SDKMgr::_iosAppID)
                                 .Field("umengLog", &SDKMgr::umengLog);
    return type;
}

void SDKMgr::Construct() {
    bridge_ = Bridge::Current();
    if (!bridge_) {
        engine::log::Warning("SDKMgr: no native bridge; WeChat and analytics calls are dropped");
        // Leaving here keeps bridge_ null, which the later methods test before each native call.
        return;
    }
    // The install report asks the ad SDK for the device's OAID.
    if (!HttpHandler::OaidProvider)
        HttpHandler::OaidProvider = [] {
            auto* sdk = engine::native::ads::AdSdk::Current();
            return sdk ? sdk->QueryOaid() : std::string();
        };
    // The current activity must be fetched first because the native Init takes it as its argument.
    activity = bridge_->GetStatic(Bridge::kPlayerClass, Bridge::kCurrentActivity).AsObject();
    bridge_->CallStatic(WXClass, "Init", activity);
    receiver_ = bridge_->AddReceiver(ReceiverName, LoginCallbackName, [this, alive = alive_](const std::string& code) {
        if (*alive) WXLoginCallBack(code);
    });
}

void SDKMgr::OnDestroy() {
    *alive_ = false;
    // The stored pointer is used only while it is still the current bridge; a receiver_ of 0 means
    // nothing was registered.
    if (bridge_ && Bridge::Current() == bridge_ && receiver_) bridge_->RemoveReceiver(receiver_);
    receiver_ = 0;
    engine::StopEverything(this);
    Release();
}

void SDKMgr::WXLogin() {
    if (Logining) {
        TipsPage::ShowTip("绑定微信中，请稍等");
        return;
    }
    Logining = true;
    loginGuard_.Cancel();
    // Reopens the button after 5 s when no successful binding has cleared the flag, for instance
    // after a cancelled login or a refused code.
    loginGuard_ = engine::After(5.0, [this] { Logining = false; }, this);
    if (bridge_) bridge_->CallStatic(WXClass, "Login");
}

void SDKMgr::WXLoginCallBack(const std::string& code) {
    // The authorisation code is a credential: only its length reaches the log.
    engine::log::Info("微信返回code : <{} chars>", code.size());
    HttpHandler::WXBingding(code, [this, alive = alive_](const nlohmann::json& data) {
        if (!*alive) return;
        if (auto* game = GameMgr::Instance()) game->Login();
        Logining = false;
        loginGuard_.Cancel();
        // The current count is the fallback, so a reply without "redNum" announces nothing. With 3
        // stored and 2 received, the tip appears, 2 is stored and the withdrawal message goes out.
        int32_t redNum = DataUtil::TryGetInt(data, "redNum", UserInfo::RedNum);
        if (redNum != UserInfo::RedNum) {
            TipsPage::ShowTip("提现成功，请在微信查看");
            UserInfo::RedNum = redNum;
            engine::Bus().Broadcast(Constant::MSG_WithdrawalSecceed);
        }
        engine::log::Info("微信绑定");
    });
}

void SDKMgr::InitUMeng() {
    if (bridge_) bridge_->CallStatic(UMengClass, "UMengInit", UMengAppKey, Channel::ChannelID, umengLog);
}

void SDKMgr::UpdateUMengEvent(const std::string& id) {
    if (bridge_) bridge_->CallStatic(UMengClass, "UpdateEvent", id, Channel::ChannelID);
}

void SDKMgr::CheckUpdate() { IsCheckUpdate = Configuration::Instance().CheckUpdata; }
