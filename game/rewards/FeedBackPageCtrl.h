#pragma once
// The feedback page: a multi-line text sent to the game server ("/game/userQuestion"). Opened from
// the settings panel of the cash page.
#include "engine/scene/Component.h"

#include <memory>
#include <string>

namespace engine::gui {
class Button;
class InputField;
}  // namespace engine::gui

class FeedBackPageCtrl : public engine::SingletonComponent<FeedBackPageCtrl> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr int MaxLength = 2000;
    static constexpr const char* ThanksText = "提交成功，感谢反馈";

    // Scene data.
    engine::Element* child = nullptr;
    engine::Element* mask = nullptr;
    engine::gui::InputField* InputField = nullptr;
    engine::gui::Button* PostBtn = nullptr;
    engine::gui::Button* CloseBtn = nullptr;

    void ShowPage();
    void PostOnclick();
    void CloseOnclick();

    bool IsShowing() const;
    // A post is on its way (the page stays closed until its reply).
    bool Posting() const { return posting_; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Show(const std::string& text);
    bool posting_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // replies that outlive the page do nothing
};
