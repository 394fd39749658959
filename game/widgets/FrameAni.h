#pragma once
// Plays a sequence of sprites on an image (and a second one), frame by frame on the fixed step.
//
//   { "type": "FrameAni", "Target": ".", "Frames": ["coin_0", "coin_1", "coin_2", "coin_3"],
//     "AniTime": 0.6, "Loop": true, "StartWay": 2,
//     "onAniEnd": [ { "target": ".:RewardPage", "method": "ShowButtons_Fun" } ] }
//
// One pass through the frames takes AniTime seconds (0 counts as 1); the time per frame is
// worked out once, at first use. Every frame shown fires onFrameChenged(index). A looping
// sequence starts again at frame 0 and fires onCurrLoopEnd at each wrap; one that does not loop
// fires onAniEnd and onCurrLoopEnd once after its last frame and stops, keeping that frame.
#include "engine/gfx/Sprite.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneEvent.h"
#include "game/widgets/TweenerType.h"

#include <cstdint>
#include <vector>

namespace engine::gui {
class Image;
}

class FrameAni : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Image* Target = nullptr;
    // A second picture that shows the same frame (a reflection, a shadow).
    engine::gui::Image* Target2 = nullptr;
    std::vector<const engine::gfx::Sprite*> Frames;
    float AniTime = 1;
    bool Loop = false;
    TweenerStartWay StartWay = TweenerStartWay::None;
    engine::SceneEvent<> onAniEnd;
    engine::SceneEvent<> onCurrLoopEnd;
    engine::SceneEvent<int32_t> onFrameChenged;  // sic: the scene files' name
    int32_t CurrIndedx = 0;                       // sic: the scene files' name
    float TimeNow = 0;

    // Seconds per frame, fixed at first use.
    float FrameSpeed();
    bool Playing() const { return playing; }
    void SetPlaying(bool on);
    int32_t FrameLength() const { return static_cast<int32_t>(Frames.size()); }
    int32_t LastFrame() const { return Frames.empty() ? -1 : FrameLength() - 1; }

    // From frame 0, playing.
    void Play();
    void SetFrame();
    void SetCurrFrame(int32_t index);
    void SetStart();
    void ChangeSprite();

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void FixedUpdate() override;

private:
    void Show(const engine::gfx::Sprite* sprite);
    float frameSpeed = -1;
    bool playing = false;
};
