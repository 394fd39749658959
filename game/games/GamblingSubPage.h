#pragma once
// The sub-page of the entertainment screen: slides in over the main page with one of the two games
// (1 = scratch card, 2 = lottery) and slides back out; also shows the two rule panels.
#include "engine/base/Tween.h"
#include "engine/scene/Component.h"

#include <nlohmann/json.hpp>

#include <cstdint>

class ScratchCtrl;
class LotteryCtrl;

class GamblingSubPage : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr float ScreenWidth = 750;
    static constexpr double SlideSeconds = 0.2;

    ScratchCtrl* ScratchCtrl_ = nullptr;
    LotteryCtrl* LotteryCtrl_ = nullptr;
    engine::Element* MainPageRtf = nullptr;
    engine::Element* SelfPageRtf = nullptr;
    int32_t nowSubPageid = 0;
    engine::Element* GuagualeRule = nullptr;
    engine::Element* LotteryRule = nullptr;

    void Show(int32_t subPageId, int32_t Cardid, const nlohmann::json& lotteryData);
    void BackBtnOnclick();
    void ShowRulePage(int32_t id);  // 0 = scratch-card rules, 1 = lottery rules
    void HideRulePage();
    // The two rule buttons of the scene.
    void ShowGuagualeRule() { ShowRulePage(0); }
    void ShowLotteryRule() { ShowRulePage(1); }
    // The rules of the game on show.
    void ShowCurrentRule() { ShowRulePage(nowSubPageid == 2 ? 1 : 0); }

    // The sub-panel is in (or sliding in) and not on its way out.
    bool IsOpen() const { return open_; }

protected:
    void OnDestroy() override;

private:
    void KillSlides();

    engine::Tween mainSlide_;
    engine::Tween subSlide_;
    bool open_ = false;
};
