#pragma once
// The reward banner: "获得奖励+1.23元" (or the doubled wording) drops in over everything for 2 s.
// One long-lived instance in the scene: DoubleRewardCtrl::Instance(). A second Show while the
// banner is up replaces its text and starts the 2 s again.
#include "engine/base/Timer.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <string>

namespace engine::gui {
class Text;
}

class DoubleRewardCtrl : public engine::SingletonComponent<DoubleRewardCtrl> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr double kShowSeconds = 2.0;

    // Scene data.
    engine::Element* Child = nullptr;
    engine::gui::Text* RewardText = nullptr;

    // type 1: `number` coins ("金币"); type 2: `number` coin units shown as yuan ("元"); any other
    // type shows no amount.
    void Show(int32_t type, int64_t number, bool isdouble);
    void ClosePanel();

    // The banner's rich text for these arguments.
    static std::string Text(int32_t type, int64_t number, bool isdouble);
    // The banner is on screen.
    bool Showing() const;
    // Shows the banner when the scene has one; the text goes to the log either way.
    static void ShowBanner(int32_t type, int64_t number, bool isdouble);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::TimerHandle hide_;
};
