#pragma once
// The cash missions: small cash amounts paid to the player's WeChat account when the player level
// reaches a goal, each after a rewarded video. The second sub-tab of the task tab; the quiz page
// also opens it alone, with a close button. ("Mession", "Recive": the names the scene files use.)
#include "engine/base/Routine.h"
#include "game/ui/UIBase.h"
#include "game/widgets/VesselBase.h"
#include "game/widgets/VesselPool.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace engine::gui {
class Button;
}
class ImageSelect;
class ProgressUI;
class TextSet;

class CashMessionPage : public UIRoot<CashMessionPage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr double kAdDelay = 0.8;

    // One cash mission row.
    class VesselItem : public VesselBase {
    public:
        static const engine::meta::TypeInfo& StaticType();
        const engine::meta::TypeInfo& Type() const override { return StaticType(); }

        enum State : int32_t { Lock = 0, InProgress = 1, Claimable = 2, Claimed = 3 };

        engine::gui::Button* Btn_Recive = nullptr;
        ImageSelect* Recive_Select = nullptr;
        ProgressUI* Progress = nullptr;
        TextSet* Title = nullptr;
        TextSet* CashNumber = nullptr;
        engine::Element* Locked = nullptr;
        std::function<void(int32_t)> OnClick;
        int32_t Id = 0;
        bool Recived = false;
        float progress = 0;  // PlayerLevel / Goal, a goal of 0 counting as reached
        int32_t state = Lock;

        void SetValue(engine::Element* templ) override;
        void Click();
    };

    // Scene data.
    engine::Element* Template = nullptr;
    engine::Element* Parent = nullptr;
    engine::Element* Tail = nullptr;
    engine::Element* CloseBtn = nullptr;  // shown when the page opens alone, over the quiz
    engine::Element* AloneBg = nullptr;   // the backdrop and title of the page alone

    std::unique_ptr<VesselPool<VesselItem>> pool;
    int32_t ShowAdId = -1;
    int32_t lastClick = -1;
    bool Alive = false;

    void ShowUI() override;
    void SetUI();
    void OnClick(int32_t id);
    engine::Routine ShowAd(int32_t id);
    void Close_Btn_Fun();

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnUIShowBefor() override;

private:
    void OnPaid(int32_t id);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
