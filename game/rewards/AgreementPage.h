#pragma once
// The privacy-agreement page: first-launch consent over the loading screen or the first song, with
// the links to the privacy policy and the user agreement. The last link of the start-up pop-up
// chain (MSG_OpenAgreementPage) and, in hide mode, the consent that starts the loading.
#include "engine/base/MessageBus.h"
#include "engine/scene/Component.h"

#include <functional>
#include <string>

namespace engine::gui {
class Button;
}

class AgreementPage : public engine::SingletonComponent<AgreementPage> {
public:
    using Action = std::function<void()>;

    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Scene data.
    engine::Element* Mask = nullptr;
    engine::Element* Bg = nullptr;
    engine::gui::Button* AgreeBtn = nullptr;
    engine::gui::Button* RefuseBtn = nullptr;
    engine::gui::Button* PrivacyBtn = nullptr;
    engine::gui::Button* ServiceBtn = nullptr;

    Action AgreeAction;

    static constexpr const char* PolicyPath = "/policy.html";
    static constexpr const char* ServicePath = "/service.html";

    void ShowPage(Action agreeAction);
    void AgreeOnclick();
    void RefuseOnclick();
    void PrivacyPolicyOnclick();
    void UserAgreementOnclick();

    bool IsShowing() const;
    // The full address of a page of the maker's web site.
    static std::string WebPage(const std::string& path);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnOpenAgreementPage();
    static void StartLevelSong();
    static void OpenWebPage(const std::string& path);

    engine::ListenerHandle openListener_;
    bool chainHandled_ = false;
};
