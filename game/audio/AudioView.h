#pragma once
// A row of spectrum bars: the bars' heights follow the frequency spectrum of an audio source.
// The bars are made inside the element at start ("Item_0" …, each a mask over a "Bottom" image).
#include "engine/audio/AudioSource.h"
#include "engine/base/Math.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine::gfx {
class Sprite;
}

class AudioView : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // The source shown; when not set in code, the one named by Source is taken at start.
    engine::AudioSource* audioSource = nullptr;
    // Scene data: "RequestMusic" (the level songs) or "AudioMgr" (background music and sounds).
    std::string Source = "RequestMusic";
    int32_t ViewCount = 64;
    float Space = 2;
    const engine::gfx::Sprite* BottmSprite = nullptr;
    std::vector<const engine::gfx::Sprite*> BottmSprites;
    bool UseArray = false;
    engine::Color StartColor = engine::Color(1, 1, 1, 1);
    int32_t BaseScale = 1;
    bool UseBaseFloat = false;
    float BaseFloat = 0;
    float ChangeSpeed = 10;
    int32_t LlineCount = 64;
    std::vector<float> _smaples;
    std::vector<engine::Element*> UIS;
    float Height = 0;

    // The source that is watched now (audioSource, else the named manager's).
    engine::AudioSource* WatchedSource() const;

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    void BuildBars();
};
