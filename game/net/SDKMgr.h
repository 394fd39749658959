#pragma once
// The bridge to the native part of the application: WeChat binding, analytics and the ad SDK's
// initialisation, called by class and method name. A scene singleton: SDKMgr::Instance().
#include "engine/base/Timer.h"
#include "engine/native/Bridge.h"
#include "engine/scene/Component.h"

#include <memory>
#include <string>

class SDKMgr : public engine::SingletonComponent<SDKMgr> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Native classes and the receiver the native side answers.
    static constexpr const char* WXClass = "com.vumo.song.TencentWX";
    static constexpr const char* UMengClass = "com.vumo.song.UMengManager";
    static constexpr const char* AdApplicationClass = "com.vumo.song.SongApplication";
    static constexpr const char* ReceiverName = "SDKMgr";
    static constexpr const char* LoginCallbackName = "WXLoginCallBack";
    // The analytics application key of this build (only handed to the native SDK).
    static constexpr const char* UMengAppKey = "5fd7a1b2c3d4e5f60718293a";

    bool Logining = false;
    std::shared_ptr<engine::native::NativeObject> activity;
    std::string wx_appid = "wx7c1e2d3f4a5b6c7d";  // scene data
    std::string _iosAppID = "1549876543";         // scene data
    bool umengLog = true;                          // scene data
    bool IsCheckUpdate = false;

    void Construct();
    void Release() {}
    void WXLogin();
    void WXLoginCallBack(const std::string& code);
    void InitUMeng();
    void UpdateUMengEvent(const std::string& id);
    void CheckUpdate();

protected:
    void Awake() override { Construct(); }
    void OnDestroy() override;

private:
    engine::TimerHandle loginGuard_;
    engine::native::Bridge* bridge_ = nullptr;
    int receiver_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
