#pragma once
// The entertainment main page: the grid of the batch's scratch cards with the renewal countdown,
// and the lucky-number button with the countdown to the day's draw.
#include "engine/base/Timer.h"
#include "engine/scene/Component.h"

#include <nlohmann/json.hpp>

#include <functional>

#include <cstdint>
#include <string>
#include <vector>

namespace engine::gui {
class Text;
}
class ScratchCardBtn;

class GamblingMainPage : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Scene data.
    engine::Element* btnTemplate = nullptr;  // a ScratchCardBtn
    engine::Element* CardBtnParent = nullptr;
    engine::gui::Text* guaguaText = nullptr;
    engine::Element* CardOverText = nullptr;

    // Lottery scene data.
    engine::gui::Text* LotteryBtnText = nullptr;
    engine::Element* NoSelectText = nullptr;
    engine::Element* SelectText = nullptr;
    engine::gui::Text* LotteryCountDown = nullptr;

    nlohmann::json getNumberData;
    engine::TimerHandle LotteryTimer;
    std::vector<int32_t> overCardId;
    engine::TimerHandle guaguaCountDown;  // real time

    static constexpr const char* OfferText = "免费刮卡20张，赢取万元现金奖";

    // Runs whenever the page becomes active (and after the sub-page slides back).
    void InitData();
    void LotteryLogic(const nlohmann::json& data);
    void LotteryButtonClick();
    void CreateCards(bool isReset);
    // Asks the server for a new batch; `succeed` runs only when it granted one.
    void RefershGuagua(std::function<void()> succeed);
    void CardBtnClick(int32_t id);
    void OverCard(int32_t id);
    void SaveOverCardList();

    // "overCardList" as the ids it validly holds (1..20, each once, in stored order); anything
    // else in it is logged and dropped (the next save rewrites the setting).
    static std::vector<int32_t> ParseOverCardList(const std::string& text);

    std::vector<ScratchCardBtn*> Buttons() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void StopCountDown();
    // The renewal countdown for what is left of the batch time, `elapsed` seconds of it gone.
    void StartGuaguaCountDown(double elapsed);
    void AskNumbers();
    bool CardOpen() const;
    void Renew();

    bool renewing_ = false;  // "/game/update" "guaguale" in flight
};
