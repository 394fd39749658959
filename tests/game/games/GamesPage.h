#pragma once
// The entertainment page built in code in the shape of its scene file, without artwork (sprites
// are bare named records), for tests that drive it without a renderer.
#include "engine/gfx/Sprite.h"
#include "engine/gui/Image.h"
#include "engine/gui/ScratchSurface.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "engine/scene/Element.h"
#include "game/games/GambingPage.h"
#include "game/games/GamblingMainPage.h"
#include "game/games/GamblingSubPage.h"
#include "game/games/ScratchCardBtn.h"
#include "game/games/ScratchCtrl.h"
#include "game/games/ScratchImageCtrl.h"

#include <memory>
#include <string>
#include <vector>

namespace tq_games_test {

struct GamesPage {
    GambingPage* page_ = nullptr;
    GamblingMainPage* main_ = nullptr;
    GamblingSubPage* sub_ = nullptr;
    ScratchCtrl* scratch_ = nullptr;
    ScratchImageCtrl* images_ = nullptr;
    std::vector<std::unique_ptr<engine::gfx::Sprite>> sprites_;

    // ---- the page, in the shape of its scene file ----
    engine::gfx::Sprite* MakeSprite(const std::string& name) {
        auto s = std::make_unique<engine::gfx::Sprite>();
        s->name = name;
        s->width = s->height = 60;
        sprites_.push_back(std::move(s));
        return sprites_.back().get();
    }
    static engine::gui::Text* AddText(const std::string& name, engine::Element* parent) {
        return engine::Element::Create(name, parent)->AddComponent<engine::gui::Text>();
    }

    void BuildPage() {
        auto* root = engine::Element::Create("GambingPage");
        root->SetActive(false);
        page_ = root->AddComponent<GambingPage>();
        for (int i = 1; i <= 20; ++i) page_->CardSprites.push_back(MakeSprite("scratch_face_" + std::to_string(i)));

        auto* mainEl = engine::Element::Create("MainPage", root);
        mainEl->SetActive(false);
        auto* grid = engine::Element::Create("CardBtnParent", mainEl);
        auto* templ = engine::Element::Create("ScratchCardBtn", mainEl);
        templ->SetActive(false);
        templ->AddComponent<engine::gui::Image>();
        templ->AddComponent<engine::gui::Button>();
        templ->AddComponent<ScratchCardBtn>();
        main_ = mainEl->AddComponent<GamblingMainPage>();
        main_->btnTemplate = templ;
        main_->CardBtnParent = grid;
        main_->guaguaText = AddText("guaguaText", mainEl);
        main_->CardOverText = engine::Element::Create("CardOverText", mainEl);

        auto* subEl = engine::Element::Create("SubPage", root);
        subEl->SetActive(false);
        sub_ = subEl->AddComponent<GamblingSubPage>();
        sub_->MainPageRtf = mainEl;
        sub_->SelfPageRtf = subEl;
        auto* rules = engine::Element::Create("RulePanels", subEl);
        sub_->GuagualeRule = engine::Element::Create("GuagualeRule", rules);
        sub_->LotteryRule = engine::Element::Create("LotteryRule", rules);
        rules->SetActive(false);

        auto* view = engine::Element::Create("Scratch", subEl);
        view->SetActive(false);
        scratch_ = view->AddComponent<ScratchCtrl>();
        for (auto** area : {&scratch_->card1, &scratch_->card2}) {
            auto* e = engine::Element::Create(area == &scratch_->card1 ? "card1" : "card2", view);
            e->SetSizeDelta({300, 160});
            *area = e->AddComponent<engine::gui::ScratchSurface>();
        }
        scratch_->TitelText = AddText("TitelText", view);
        scratch_->TitelImage = engine::Element::Create("TitelImage", view)->AddComponent<engine::gui::Image>();
        scratch_->TitelSprites = {MakeSprite("scratch_title_cash"), MakeSprite("scratch_title_coin")};
        scratch_->ContextText = AddText("ContextText", view);
        scratch_->MoreReward = AddText("MoreReward", view);
        auto* panel = engine::Element::Create("RewardPnelRtf", view);
        panel->SetActive(false);
        scratch_->RewardPnelRtf = panel;
        scratch_->RewardPanelText = AddText("RewardPanelText", panel);
        scratch_->DoubleRewardBtn = engine::Element::Create("DoubleRewardBtn", panel);
        scratch_->DoubleRewardText = AddText("DoubleRewardText", panel);
        scratch_->CloseRewardCountDownText = AddText("CloseRewardCountDownText", panel);
        scratch_->CloseBtnGo = engine::Element::Create("CloseBtnGo", panel);
        auto* icons = engine::Element::Create("Icons", view);
        images_ = icons->AddComponent<ScratchImageCtrl>();
        for (int i = 0; i < 6; ++i)
            images_->Images.push_back(engine::Element::Create("Image" + std::to_string(i), icons)->AddComponent<engine::gui::Image>());
        for (int i = 1; i <= 20; ++i) images_->RewardSprite.push_back(MakeSprite("scratch_prize_" + std::to_string(i)));
        for (int n = 20; n <= 39; ++n) images_->NotRewardSprite.push_back(MakeSprite("scratch_icon_" + std::to_string(n)));
        scratch_->ScratchImageCtrl_ = images_;
        sub_->ScratchCtrl_ = scratch_;

        page_->MainPage_ = main_;
        page_->SubPage = sub_;
    }

};

}  // namespace tq_games_test
