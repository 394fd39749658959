#pragma once
// Rival figures of the 5-second countdown: they run in from the screen edges, gather beside the
// answer cards (more of them beside the right one) and sometimes make one jump to another card.
// Purely visual. RandomAvatarMgr::Instance() is the scene singleton; its pool of
// GameMgr.RandomAvatarCount copies of the template is made at creation and reused.
#include "engine/base/Math.h"
#include "engine/base/Timer.h"
#include "engine/base/Tween.h"
#include "engine/scene/Component.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace engine::gui {
class Image;
}

class RandomAvatarItem : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Image* Image = nullptr;
    engine::Element* Rtf = nullptr;
    int32_t SelectBtn = 0;
    bool IsLeft = false;
    bool Alive = false;
    bool IsJumped = false;
    bool _isMoving = false;
    float randomJumpPro = 0.3f;

    // Runs to card `btn` (0…2) on that side over 0.5 s; on arrival it joins the group there and,
    // when jumping is allowed and it has not jumped yet, may jump once.
    void ItemMove(int32_t btn, bool isleft, bool isRandomJump);
    void RandomJump();
    // Ends its runs and a pending jump (the rivals are being hidden).
    void StopMoving();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Tween move_;
    engine::TimerHandle jump_;
};

class RandomAvatarMgr : public engine::SingletonComponent<RandomAvatarMgr> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    using Group = std::vector<RandomAvatarItem*>;

    RandomAvatarItem* RandomAvatarItemTemplate = nullptr;  // scene data: "RandomAvatarItem"
    std::vector<RandomAvatarItem*> randomAvatarCollection;
    // button index → side (true = left) → rivals in arrival order
    std::map<int32_t, std::map<bool, Group>> sortAvatarDic;

    void ResetDic();
    void StartSelect(bool isRandomJump);
    // Re-stacks a group: the newest arrival in front at ±150, each earlier one 15 nearer the
    // centre and 10 % smaller.
    void SortAvatar(int32_t btn, bool isleft);
    void HideAllAvatar();
    static std::pair<int32_t, int32_t> GetAntherAnswer(int32_t answer);  // sic

    Group& GroupOf(int32_t btn, bool isleft) { return sortAvatarDic[btn][isleft]; }

protected:
    void Awake() override;
    void OnDestroy() override;
};
