/*
 * Lays out the icons hidden under a card. ResetImage mixes a few prize icons with others, shuffles
 * them and hands them to Images by position. The number ending a sprite's name serves to keep the
 * prize item's twin out of the others.
 */
#include "game/games/ScratchImageCtrl.h"

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/gfx/Sprite.h"
#include "engine/gui/Image.h"
#include "game/core/Utils.h"

#include <algorithm>
#include <cctype>

const engine::meta::TypeInfo& ScratchImageCtrl::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<ScratchImageCtrl, engine::Component>("ScratchImageCtrl")
                                 .Field("Images", &ScratchImageCtrl::Images)
                                 .Field("RewardSprite", &ScratchImageCtrl::RewardSprite)
                                 .Field("NotRewardSprite", &ScratchImageCtrl::NotRewardSprite);
    return type;
}

void ScratchImageCtrl::Awake() {
    // In the scene the six images are this element's children, in order.
    if (!Images.empty()) return;
    for (engine::Element* child : element()->Children())
        if (auto* image = child->GetComponent<engine::gui::Image>()) Images.push_back(image);
}

// Walks back over the digits: "scratch_icon_27" gives 27. No digits gives -1, and so do more than
// six, which keeps stoi within range.
int32_t ScratchImageCtrl::SpriteNumber(const engine::gfx::Sprite* sprite) {
    if (!sprite) return -1;
    const std::string& n = sprite->name;
    size_t start = n.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(n[start - 1]))) --start;
    if (start == n.size() || n.size() - start > 6) return -1;
    return std::stoi(n.substr(start));
}

void ScratchImageCtrl::ResetImage(int32_t rewardId) {
    layout_.clear();
    // Range leaves out its upper end, so k is 0, 1 or 2.
    const int32_t k = engine::SharedRandom().Range(0, 3);
    const engine::gfx::Sprite* prize = rewardId >= 1 && static_cast<size_t>(rewardId) <= RewardSprite.size()
                                           ? RewardSprite[static_cast<size_t>(rewardId - 1)]
                                           : nullptr;
    if (prize)
        for (int32_t i = 0; i < k; ++i) layout_.push_back(prize);

    // For card 8 the icon numbered 27 is skipped; drawn as an "other", it would look like one more
    // prize icon.
    std::vector<int32_t> skip;
    for (size_t i = 0; i < NotRewardSprite.size(); ++i)
        if (SpriteNumber(NotRewardSprite[i]) == rewardId + 19) skip.push_back(static_cast<int32_t>(i));
    // Fills up to six: two prize icons leave four others, and a card without a prize sprite takes
    // six.
    const auto others = Utils::CreatRandomNumber(6 - static_cast<int32_t>(layout_.size()), 0,
                                                 static_cast<int32_t>(NotRewardSprite.size()), &skip);
    for (int32_t i : others) layout_.push_back(NotRewardSprite[static_cast<size_t>(i)]);
    // The game's shared random source, so that a seeded run lays the same icons.
    std::shuffle(layout_.begin(), layout_.end(), engine::SharedRandom().Engine());

    for (size_t i = 0; i < Images.size(); ++i) {
        if (!Images[i]) continue;
        // Images beyond the layout are hidden, so they cannot go on showing the previous card's
        // icons.
        Images[i]->element()->SetActive(i < layout_.size());
        if (i >= layout_.size()) continue;
        Images[i]->SetSprite(layout_[i]);
        Images[i]->SetNativeSize();
    }
}
