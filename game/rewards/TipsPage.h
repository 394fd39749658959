#pragma once
// The toast: a short text that grows in, stays two seconds and shrinks away. A second toast while
// one is showing is dropped.
#include "engine/base/Tween.h"
#include "engine/scene/Component.h"

#include <string>

namespace engine::gui {
class Text;
}

class TipsPage : public engine::SingletonComponent<TipsPage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Scene data.
    engine::gui::Text* ShowText = nullptr;
    engine::Element* Rtf = nullptr;

    bool isShow = false;
    engine::Tween tween;

    // Shows `tip` for two seconds. Without a toast page in the scene the text only goes to the log.
    static void ShowTip(const std::string& tip);
    void Show(const std::string& tip);

    // The text of the toast on screen, or "" (tests and the bot).
    std::string Shown() const;

protected:
    void Awake() override;
    void OnDestroy() override;
};
