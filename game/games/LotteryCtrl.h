#pragma once
// The lucky-number lottery view: picking a group (five lucky numbers, then the extra one), the
// player's groups with the draw countdown, the drawn numbers and the result popup.
#include "engine/base/DateTime.h"
#include "engine/base/Timer.h"
#include "engine/scene/Component.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::gfx {
struct Sprite;
}
namespace engine::gui {
class Button;
class Image;
class Text;
class Toggle;
}  // namespace engine::gui
class LineBall;
class InitSelectZone;

class LotteryCtrl : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr const char* MoreText = "    再选一组";  // four leading spaces, as the button compares
    static constexpr const char* ConfirmText = "确定";
    static constexpr double GroupWaitSeconds = 60;

    // Scene data.
    engine::Element* WaitGo = nullptr;
    engine::Element* SelectGo = nullptr;
    engine::Element* TipReward = nullptr;
    LineBall* LotteryNumber = nullptr;
    engine::gui::Text* CountDown = nullptr;
    engine::Element* LineBallTemplate = nullptr;
    engine::Element* MyBallZone = nullptr;
    engine::gui::Text* MoreButtonText = nullptr;
    engine::Element* BtnADImage = nullptr;
    engine::Element* RewardTipPage = nullptr;
    engine::gui::Text* TipText = nullptr;
    engine::gui::Image* TitleImage = nullptr;
    engine::gui::Image* Expression = nullptr;
    engine::Element* RewardLit = nullptr;
    // [0] win title, [1] lose face, [2] lose title, [3] win face
    std::vector<const engine::gfx::Sprite*> RewardSprite;
    InitSelectZone* SelectZone = nullptr;               // the pool
    std::vector<engine::gui::Toggle*> AllSelectBall;    // toggle k holds number k + 1
    const engine::gfx::Sprite* RedBallSprite = nullptr;
    const engine::gfx::Sprite* BlueBallSprite = nullptr;
    const engine::gfx::Sprite* WhiteBallSprite = nullptr;
    engine::gui::Text* TipSelect = nullptr;
    engine::Element* SlotZone = nullptr;                 // holds the five pick slots
    std::vector<engine::gui::Button*> NowSelectBalls;    // the slots: a button, its image, a text
    engine::gui::Button* NextSelectBtn = nullptr;

    std::vector<std::vector<int32_t>> NowSelectBall;
    engine::TimerHandle LotteryTimer;
    engine::TimerHandle MoreSelectCountDown;
    int32_t selectStep = 1;
    std::optional<engine::DateTime> LastSelectTime;  // in memory only
    std::vector<int32_t> selectNumber;

    void Show(const nlohmann::json& data);
    void Hide();
    void SelectBall();
    void SelectBallOrNot(bool value, engine::gui::Toggle* toggle);
    void RandomSelect();
    void NextStep();
    void MoreOnclick();
    void KnowBtnClick();
    void CreatSelectBall();
    void CreatWinBall(const nlohmann::json& currentNumber);
    void ShowRewardPage(bool isReward, int64_t gold);
    void SlotClick(size_t slot);

    // A peer's "numbers"/"winNum"/"luckNumbers": a text holding a JSON list of ints; null when it
    // is not one (logged).
    static std::optional<std::vector<int32_t>> IntList(const nlohmann::json& value, const char* what);

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Wire();
    void ResetPool();
    void ShowSlots(size_t shown);
    bool SlotEmpty(size_t i) const;
    std::string SlotText(size_t i) const;
    void SetSlot(size_t i, const std::string& text, const engine::gfx::Sprite* sprite);
    void SetToggleImage(engine::gui::Toggle* t, const engine::gfx::Sprite* sprite);
    void UpdateNext();
    void FillGroups(const nlohmann::json& currentNumber);
    void ClearRows();
    void GoBack();
    static void StopTimer(engine::TimerHandle& h);

    bool wired_ = false;
    bool sending_ = false;
    bool claiming_ = false;
    std::string claimedDraw_;  // the drawn numbers whose prize this run already claimed
};
