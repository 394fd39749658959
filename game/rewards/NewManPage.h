#pragma once
// The level-up reward: the player's new figure and its cash reward, taken after a rewarded video
// ("/game/update" "adType" "1"), or "continue" when the figure brings nothing. The level result
// page opens it with the reward in coin units and sets CloseCallBack; the callback runs once per
// opening, however the page ends (close, continue, or the claim's reply). In hide mode the page
// never shows and the callback runs at once.
//
//   NewManPage::CloseCallBack = [] { ... };
//   NewManPage::Active(2000);
#include "engine/gfx/Renderer.h"
#include "game/quiz/QuizProperty.h"
#include "game/ui/UIBase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine::gui {
class RawImage;
}

class NewManPage : public UIRoot<NewManPage, int32_t> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // What runs when the page is done; set by whoever opens it.
    static std::function<void()> CloseCallBack;

    // Found by name at creation.
    engine::gui::RawImage* image = nullptr;  // the figure ("RawImage")
    engine::Element* JewelObj = nullptr;     // the reward amount
    engine::Element* GetRewardObj = nullptr; // the reward button
    engine::Element* ContinueObj = nullptr;  // the continue button

    QUIZ_PROPERTY(std::string, JewelCount, "")

    void ShowUI(int32_t i) override;
    void SetJewelNumber(int32_t number);
    void ShowMan(const engine::gfx::TexturePtr& texture);
    void Close_Btn_Fun();
    void ContinueGame_Btn_Fun();
    void Reward_Btn_Fun();

    // The reward was asked for (video or reply under way); the buttons wait for it.
    bool Claiming() const { return claiming_; }

protected:
    void Awake() override;
    void OnUIShow(int32_t number) override;
    void OnUIHiden() override;
    void OnDestroy() override;

private:
    void Finish();
    void ClaimReply(int32_t opening, const nlohmann::json& data);

    bool claiming_ = false;
    bool handedOn_ = true;  // this opening's callback already ran (nothing is open yet)
    int32_t opening_ = 0;   // counts the openings: a late reply knows whether its page is still up
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
