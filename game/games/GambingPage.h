#pragma once
// The entertainment screen: the main page with the scratch-card grid and the lottery button, and
// the sub-page that slides in over it for either game. The tab bar calls Show and Hide.
// ("Gambing" is the name the tab bar and the scene files use.)
#include "engine/scene/Component.h"

#include <cstdint>
#include <vector>

namespace engine::gfx {
struct Sprite;
}

class GamblingMainPage;
class GamblingSubPage;

class GambingPage : public engine::SingletonComponent<GambingPage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    GamblingMainPage* MainPage_ = nullptr;
    GamblingSubPage* SubPage = nullptr;
    std::vector<const engine::gfx::Sprite*> CardSprites;  // card faces, index id - 1

    void Show();
    void Hide();
    // Whole seconds from now (device clock) to the next [hour, minute, second]; 0, logged, when
    // that is not after now.
    static int32_t CalcLotteryCountSec(const std::vector<int32_t>& timeList);
};
