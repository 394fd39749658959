#pragma once
// The scratch view of one card: two covered areas, the prize the server decided for the card, the
// prize panel with its video multiplier and the close report.
#include "engine/base/Timer.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine::gfx {
struct Sprite;
}
namespace engine::gui {
class Image;
class ScratchSurface;
class Text;
}  // namespace engine::gui
class ScratchImageCtrl;

class ScratchCtrl : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr float RevealAt = 0.7f;
    static constexpr float FeedAdTop = 0.55f;
    static constexpr double CloseDelay = 3.0;

    // Scene data.
    engine::gui::ScratchSurface* card1 = nullptr;
    engine::gui::ScratchSurface* card2 = nullptr;
    engine::gui::Text* TitelText = nullptr;   // ("Titel": the scene files' spelling)
    engine::gui::Image* TitelImage = nullptr;
    std::vector<const engine::gfx::Sprite*> TitelSprites;  // [0] cash title, [1] coin title
    engine::gui::Text* ContextText = nullptr;
    engine::gui::Text* MoreReward = nullptr;
    engine::Element* RewardPnelRtf = nullptr;  // ("Pnel": the scene files' spelling)
    engine::gui::Text* RewardPanelText = nullptr;
    engine::Element* DoubleRewardBtn = nullptr;
    engine::gui::Text* DoubleRewardText = nullptr;
    ScratchImageCtrl* ScratchImageCtrl_ = nullptr;
    engine::gui::Text* CloseRewardCountDownText = nullptr;
    engine::Element* CloseBtnGo = nullptr;

    int64_t RewardAmount = 0;
    int32_t type = 0;  // 1 = coins, other = cash
    int32_t cardId = 0;
    bool card1Over = false;
    bool card2Over = false;

    void Show(int32_t cardId);
    void Hide();
    void CardProgress(int32_t cardID, float progress);
    void OpenReward();
    void ShowADDouble();
    void CloseRewardPanel();

    // Coin units as yuan with two decimals: 12300 → "1.23".
    static std::string YuanText(int64_t amount);
    // "+1.23元" / "+2000金币".
    static std::string PrizeText(int32_t type, int64_t amount);

    // The server's prize for the open card has arrived (the areas can be scratched).
    bool PrizeReady() const { return prizeReady_; }
    bool RewardOpen() const { return rewardOpen_; }
    bool Multiplied() const { return multiplied_; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void SetAreasInteractable(bool on);
    void ResetAreas();
    void GoBack();

    uint64_t serial_ = 0;  // counts Show calls: a reply for an earlier card is dropped
    int64_t baseAmount_ = 0;
    bool prizeReady_ = false;
    bool rewardOpen_ = false;
    bool multiplied_ = false;
    bool closing_ = false;  // the close report is in flight
    engine::TimerHandle closeCountDown_;
};
