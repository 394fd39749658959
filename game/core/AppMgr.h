#pragma once
// The application manager: watches the game going to the background and coming back. After 30
// seconds or more away (outside hide mode, after start-up) it shows the hot-start splash: the
// loading screen with a splash advertisement over it. A scene singleton: AppMgr::Instance().
#include "engine/base/DateTime.h"
#include "engine/base/MessageBus.h"
#include "engine/scene/Component.h"

#include <functional>
#include <vector>

class AppMgr : public engine::SingletonComponent<AppMgr> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Seconds away that make a return a hot start.
    static constexpr double HotStartSeconds = 30;

    bool isInit = false;
    engine::DateTime backTime;
    bool isStartTimer = false;
    bool showingAd = false;

    // Whether a keyboard key (by its character, 'k') is held; the client wires it to the window's
    // keyboard state. Empty: no keyboard.
    static std::function<bool(char key)> KeyHeld;

    void Construct();
    void Init();
    void Release();
    void ADOnShow();
    void ADClose();
    // The window gained or lost the input focus.
    void OnApplicationFocus(bool hasFocus);

protected:
    void Awake() override { Construct(); }
    void Update() override;
    void OnDestroy() override { Release(); }

private:
    void ShowHotStart();
    std::vector<engine::ListenerHandle> listeners_;
};
