#pragma once
// Pops an element in or out by tweening its local scale (badges, rewards, dialogs).
//
//   { "type": "TweenScale", "StartScale": [0, 0, 1], "EndScale": [1.15, 1.15, 1], "TweenEndScale": [1, 1, 1],
//     "ease": 23, "Duration": 0.35, "TweenEndScaleDelay": 0.1, "runer": 0, "StartWay": 2,
//     "onComplete": [ { "target": ".:MissionPage", "method": "ShowReward_Fun" } ] }
//
// The forward tween goes StartScale → EndScale, the backward one EndScale → StartScale, both over
// Duration with the easing `ease` (its number in engine::Ease). `runer` chains them: Normal
// forward once, Once forward and back, Loop forward for ever, Yoyo forward and back for ever.
// When a Normal or Once run is over the scale jumps to TweenEndScale after TweenEndScaleDelay
// and onComplete fires. The tweens are made paused on first use and kept for the next run; they
// pause while the element is inactive and are discarded with the widget.
#include "engine/base/Ease.h"
#include "engine/base/Math.h"
#include "engine/base/Tween.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneEvent.h"
#include "game/widgets/TweenerType.h"

class TweenScale : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::Element* Traget = nullptr;  // sic: the scene files' name for the target element
    engine::Vector3 StartScale{1, 1, 1};
    engine::Vector3 EndScale{1, 1, 1};
    engine::Vector3 TweenEndScale{1, 1, 1};
    engine::Ease ease = engine::Ease::Linear;
    float Duration = 0.5f;
    float TweenEndScaleDelay = 0.1f;
    TweenerType runer = TweenerType::Normal;  // sic: the scene files' name for the run pattern
    TweenerStartWay StartWay = TweenerStartWay::None;
    engine::SceneEvent<> onComplete;

    // The forward, backward and delay tweens (the first two made paused on first use).
    engine::Tween& To();
    engine::Tween& Back();
    engine::Tween& Timer() { return timer; }

    // Starts a run from the beginning: both tweens paused, the forward one restarted.
    void Play();
    void ToTweenerEnd();
    void BackTweenerEnd();
    void TimerDo();
    void SetScale(engine::Vector3 scale);
    void SetTweenEndScale();

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // A kept, paused tween of the scale that calls onEnd when it reaches its end.
    engine::Tween MakeLeg(engine::Vector3 from, engine::Vector3 to_, void (TweenScale::*onEnd)());
    void EndRun();
    engine::Tween to, back, timer;
};
