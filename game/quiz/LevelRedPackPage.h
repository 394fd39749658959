#pragma once
// The level red packet: shown instead of the result when the red-packet bar is full. Its open
// button runs CallBack (the game manager asks for a video and claims the packet); closing it
// forfeits the packet, posts the bar and runs CloseCallBack (the result page); its next-level
// button goes straight to the next level. The close button appears 2 s after the page opens.
// In hide mode the page is skipped and CloseCallBack runs at once.
#include "engine/base/Timer.h"
#include "game/ui/UIBase.h"

#include <functional>

class LevelRedPackPage : public UIRoot<LevelRedPackPage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr double kCloseDelay = 2.0;

    // Replaced each time the game manager opens the page.
    static std::function<void()> CallBack;
    static std::function<void()> CloseCallBack;

    // Scene data.
    engine::Element* CloseBtn = nullptr;

    void ShowUI() override;

    void Open_Btn_Fun();
    void CloseOnclick();
    void NextLevel_Btn_Fun();

protected:
    void Awake() override;
    void OnUIShowBefor() override;
    void OnDestroy() override;

private:
    engine::TimerHandle closeShow_;
};
