#pragma once
// The message dialog and the toast built in code for tests of the request layer and the services
// that use them (their scene files are checked by the scene tests). Call after the scene exists.
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "engine/scene/Element.h"
#include "engine/scene/SceneRoot.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/TipsPage.h"

#include <gtest/gtest.h>

#include <memory>

namespace tq_test_support {

struct GameDialogs {
    FloatPage* floatPage = nullptr;
    TipsPage* tips = nullptr;
};

inline GameDialogs BuildGameDialogs() {
    GameDialogs d;
    // Built detached and then attached, as a loaded scene is: the page's Awake finds its buttons
    // and connects them, so a press goes through the real input path.
    std::unique_ptr<engine::Element> detached = engine::Element::CreateDetached("FloatPage");
    engine::Element* floatRoot = detached.get();
    auto* child = engine::Element::Create("child", floatRoot);
    auto* mask = engine::Element::Create("mask", floatRoot);
    auto* content = engine::Element::Create("Content", child)->AddComponent<engine::gui::Text>();
    auto* enter = engine::Element::Create("Enter", child);
    auto* cancel = engine::Element::Create("Cancel", child);
    d.floatPage = floatRoot->AddComponent<FloatPage>();
    d.floatPage->child = child;
    d.floatPage->mask = mask;
    d.floatPage->Content = content;
    d.floatPage->Cancel = cancel;
    d.floatPage->Btn_Enter = enter->AddComponent<engine::gui::Button>();
    d.floatPage->Btn_Cancel = cancel->AddComponent<engine::gui::Button>();
    d.floatPage->Text_Enter = engine::Element::Create("Label", enter)->AddComponent<engine::gui::Text>();
    d.floatPage->Text_Cancel = engine::Element::Create("Label", cancel)->AddComponent<engine::gui::Text>();
    engine::SceneRoot* scenes = engine::SceneRoot::Current();
    if (!scenes || !scenes->ActiveScene().AddRoot(std::move(detached))) {
        ADD_FAILURE() << "BuildGameDialogs needs a scene";
        return d;
    }

    auto* tipsRoot = engine::Element::Create("TipsPage");
    auto* rtf = engine::Element::Create("Rtf", tipsRoot);
    d.tips = tipsRoot->AddComponent<TipsPage>();
    d.tips->Rtf = rtf;
    d.tips->ShowText = engine::Element::Create("ShowText", rtf)->AddComponent<engine::gui::Text>();
    rtf->SetLocalScale({0, 0, 0});  // as the scene file's page starts
    return d;
}

}  // namespace tq_test_support
