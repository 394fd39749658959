#pragma once
// The novice red packets: on the first launch, right after the game data is loaded, the player
// opens a first red packet and may open a second one, each after a rewarded video. Closing the
// pop-up hands on to the daily sign-in (MSG_OpenSignPage). Never shown in hide mode.
#include "engine/base/MessageBus.h"
#include "engine/scene/Component.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine::gui {
class Button;
class Text;
}  // namespace engine::gui

class NoviceRedPage : public engine::SingletonComponent<NoviceRedPage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Scene data.
    engine::Element* child = nullptr;
    engine::Element* mask = nullptr;
    engine::Element* Red1 = nullptr;  // the first packet
    engine::Element* Red2 = nullptr;  // the offer of a second packet
    engine::Element* Red3 = nullptr;  // what was won
    engine::Element* CloseBtn = nullptr;
    engine::gui::Button* Red1Btn = nullptr;
    engine::gui::Button* Red2Btn = nullptr;
    engine::gui::Button* DoneBtn = nullptr;
    engine::gui::Button* CloseButton = nullptr;
    engine::gui::Text* AmountText = nullptr;  // the coins of the last packet, on the final panel

    bool isShown = false;
    int32_t redCount = 1;

    void Construct();
    void AddListener();
    void Init();
    void BGClick();
    void GetRed(bool isDouble);
    void ReceiveRedCallback(const nlohmann::json& data);
    void OpenRedPage(int32_t pageIndex);
    void ClosePanel();

    bool IsShowing() const;
    // A claim was sent and its reply has not come yet.
    bool Claiming() const { return claiming_; }

protected:
    void Awake() override { Construct(); }
    void OnDestroy() override;

private:
    std::vector<engine::ListenerHandle> listeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool claiming_ = false;
    bool handedOn_ = false;
};
