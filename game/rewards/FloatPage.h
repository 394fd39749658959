#pragma once
// The modal message dialog: a text, an OK button and an optional cancel button over a blocking
// mask. It lives for the whole run and is reached through FloatPage::Inst.
//
//   FloatPage::SetContent("无法连接服务器，请检查网络", retry, nullptr)->Show();
#include "engine/scene/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace engine::gui {
class Button;
class Text;
}  // namespace engine::gui

class FloatPage : public engine::Component {
public:
    using Action = std::function<void()>;

    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static FloatPage* Inst;

    // Scene data.
    engine::Element* child = nullptr;
    engine::Element* mask = nullptr;
    engine::Element* Cancel = nullptr;
    engine::gui::Button* Btn_Enter = nullptr;
    engine::gui::Button* Btn_Cancel = nullptr;
    engine::gui::Text* Text_Enter = nullptr;
    engine::gui::Text* Text_Cancel = nullptr;
    engine::gui::Text* Content = nullptr;
    std::vector<std::string> Names = {"取消", "确定"};  // 0: cancel label, 1: OK label

    Action EnterAction;
    Action CancelAction;

    // Fills the dialog (still hidden). Without a page in the scene the message only goes to the log.
    static FloatPage* SetContent(const std::string& content, Action ok, Action no);
    FloatPage* ShowFloat(const std::string& content, Action ok, Action no);
    FloatPage* SetNames(const std::string& enter, const std::string& cancel);
    FloatPage* Show();
    FloatPage* Enter_Fun();
    FloatPage* Cancel_Fun();
    FloatPage* Didable();

    bool IsShowing() const;
    std::string ContentText() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::string pendingContent_;
};
