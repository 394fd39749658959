/*
 * Creates the element trees of the game pages and assigns the component fields by hand, leaving
 * all behaviour to the page classes. BuildPage makes the root, the main page, the sub page and the
 * scratch view, then calls BuildLottery, which makes its ball rows through BuildLine. The struct
 * keeps plain pointers to the controllers for tests to drive, and it owns the sprites, so sprite
 * pointers given to components last only as long as the struct does. Views start inactive and wait
 * for a test to open them. Two free functions build the roulette and cash-out pages, which share
 * no state with the struct.
 */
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
#include "game/games/InitSelectZone.h"
#include "game/games/LineBall.h"
#include "game/games/LotteryCtrl.h"
#include "game/games/ScratchCardBtn.h"
#include "game/games/ScratchCtrl.h"
#include "game/games/ScratchImageCtrl.h"
#include "game/games/AmountPage.h"
#include "game/games/RoulettePage.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/SimpleRotate.h"

#include <memory>
#include <string>
#include <vector>

namespace tq_games_test {

// Meant for one BuildPage call per instance: a second call would create another tree and point the
// fields at it, while the first tree stayed in the scene. GamesFixture holds references to the
// first six pointers, so they must be filled in place.
struct GamesPage {
    GambingPage* page_ = nullptr;
    GamblingMainPage* main_ = nullptr;
    GamblingSubPage* sub_ = nullptr;
    ScratchCtrl* scratch_ = nullptr;
    ScratchImageCtrl* images_ = nullptr;
    LotteryCtrl* lottery_ = nullptr;
    std::vector<std::unique_ptr<engine::gfx::Sprite>> sprites_;

    // ---- the page, in the shape of its scene file ----
    engine::gfx::Sprite* MakeSprite(const std::string& name) {
        // Each sprite has its own heap allocation, so the returned pointer stays valid when
        // sprites_ grows and moves its unique_ptrs. The order of sprites_ carries no meaning;
        // components hold the pointers they need.
        auto s = std::make_unique<engine::gfx::Sprite>();
        s->name = name;
        s->width = s->height = 60;
        sprites_.push_back(std::move(s));
        return sprites_.back().get();
    }
    // The text is left unset, so any string a test reads from one of these came from the game code
    // and not from the builder.
    static engine::gui::Text* AddText(const std::string& name, engine::Element* parent) {
        return engine::Element::Create(name, parent)->AddComponent<engine::gui::Text>();
    }

    // The root is switched off before any component or child is added, so the half-wired tree is
    // never active while it is being built. Children are made before the fields that point at
    // them, and the links from the page to its main and sub pages come last.
    void BuildPage() {
        auto* root = engine::Element::Create("GambingPage");
        root->SetActive(false);
        page_ = root->AddComponent<GambingPage>();
        // Names count from 1 but the list from 0: scratch_face_1 is at index 0 and scratch_face_20
        // at index 19.
        for (int i = 1; i <= 20; ++i) page_->CardSprites.push_back(MakeSprite("scratch_face_" + std::to_string(i)));

        auto* mainEl = engine::Element::Create("MainPage", root);
        mainEl->SetActive(false);
        auto* grid = engine::Element::Create("CardBtnParent", mainEl);
        // The template stands beside the grid rather than in it and is inactive, so the grid
        // starts with no children.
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
        main_->LotteryBtnText = AddText("LotteryBtnText", mainEl);
        main_->NoSelectText = engine::Element::Create("NoSelectText", mainEl);
        main_->SelectText = engine::Element::Create("SelectText", mainEl);
        main_->LotteryCountDown = AddText("LotteryCountDown", mainEl);

        auto* subEl = engine::Element::Create("SubPage", root);
        subEl->SetActive(false);
        sub_ = subEl->AddComponent<GamblingSubPage>();
        // The sub page is given both elements, its own and the main page's. Both belong to the
        // same root and both start inactive.
        sub_->MainPageRtf = mainEl;
        sub_->SelfPageRtf = subEl;
        auto* rules = engine::Element::Create("RulePanels", subEl);
        sub_->GuagualeRule = engine::Element::Create("GuagualeRule", rules);
        sub_->LotteryRule = engine::Element::Create("LotteryRule", rules);
        rules->SetActive(false);

        auto* view = engine::Element::Create("Scratch", subEl);
        view->SetActive(false);
        scratch_ = view->AddComponent<ScratchCtrl>();
        // Loops over the addresses of the two fields, so each new surface is stored straight into
        // card1 or card2. The element's name is chosen by comparing the address, which keeps name
        // and field matched.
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
        // Two lists of twenty with different numbering: scratch_prize_1 to 20 fill indexes 0 to 19
        // here, and scratch_icon_20 to 39 fill indexes 0 to 19 below, so icon n is at index n -
        // 20.
        for (int i = 1; i <= 20; ++i) images_->RewardSprite.push_back(MakeSprite("scratch_prize_" + std::to_string(i)));
        for (int n = 20; n <= 39; ++n) images_->NotRewardSprite.push_back(MakeSprite("scratch_icon_" + std::to_string(n)));
        scratch_->ScratchImageCtrl_ = images_;
        sub_->ScratchCtrl_ = scratch_;

        // Must come after sub_ is set, because BuildLottery ends by storing the lottery controller
        // in it.
        BuildLottery(subEl);

        page_->MainPage_ = main_;
        page_->SubPage = sub_;
    }

    // A row of six balls (an image each with a text).
    engine::Element* BuildLine(const std::string& name, engine::Element* parent) {
        // LineBall is added once all six balls exist. Each ball carries the image and its text is
        // a child, so a test can go from a LineTexts entry up to the parent to reach the ball's
        // tint. Needs white_ to be set already, or the row's White would be null.
        auto* row = engine::Element::Create(name, parent);
        for (int i = 0; i < 6; ++i) {
            auto* ball = engine::Element::Create("Ball" + std::to_string(i), row);
            ball->AddComponent<engine::gui::Image>();
            AddText("Text", ball);
        }
        auto* line = row->AddComponent<LineBall>();
        line->White = white_;
        return row;
    }

    // Needs sub_ to be set. The three ball sprites are made first because BuildLine copies white_
    // into each row it builds.
    void BuildLottery(engine::Element* subEl) {
        red_ = MakeSprite("ball_red");
        blue_ = MakeSprite("ball_blue");
        white_ = MakeSprite("ball_white");
        auto* view = engine::Element::Create("Lottery", subEl);
        view->SetActive(false);
        auto* wait = engine::Element::Create("WaitGo", view);
        auto* select = engine::Element::Create("SelectGo", view);
        auto* tip = engine::Element::Create("TipReward", view);
        auto* number = BuildLine("LotteryNumber", view);
        // A full row of its own, switched off and kept under the view instead of in MyBallZone.
        // The tests read that zone's children as the player's groups, so a template in there would
        // count as one.
        auto* templ = BuildLine("LineBall", view);
        templ->SetActive(false);
        auto* rows = engine::Element::Create("MyBallZone", wait);
        auto* pool = engine::Element::Create("Pool", select);
        // The balls share one name and have blank labels, so only their order tells them apart:
        // the ball at index 0 has to end up as number 1 and the one at index 58 as 59.
        for (int i = 0; i < 59; ++i) {
            auto* ball = engine::Element::Create("Ball", pool);
            ball->AddComponent<engine::gui::Image>();
            ball->AddComponent<engine::gui::Toggle>();
            AddText("Label", ball);
        }
        // Added when the pool already has its 59 children.
        auto* zone = pool->AddComponent<InitSelectZone>();
        auto* slots = engine::Element::Create("Slots", select);
        for (int i = 0; i < 5; ++i) {
            auto* slot = engine::Element::Create("Slot" + std::to_string(i), slots);
            slot->AddComponent<engine::gui::Image>();
            slot->AddComponent<engine::gui::Button>();
            AddText("Text", slot);
        }
        auto* popup = engine::Element::Create("RewardTipPage", view);
        popup->SetActive(false);
        lottery_ = view->AddComponent<LotteryCtrl>();
        lottery_->WaitGo = wait;
        lottery_->SelectGo = select;
        lottery_->TipReward = tip;
        lottery_->LotteryNumber = number->GetComponent<LineBall>();
        lottery_->CountDown = AddText("CountDown", wait);
        lottery_->LineBallTemplate = templ;
        lottery_->MyBallZone = rows;
        auto* more = engine::Element::Create("MoreBtn", wait);
        lottery_->MoreButtonText = AddText("MoreButtonText", more);
        lottery_->BtnADImage = engine::Element::Create("BtnADImage", more);
        lottery_->RewardTipPage = popup;
        lottery_->TipText = AddText("TipText", popup);
        lottery_->TitleImage = engine::Element::Create("TitleImage", popup)->AddComponent<engine::gui::Image>();
        lottery_->Expression = engine::Element::Create("Expression", popup)->AddComponent<engine::gui::Image>();
        lottery_->RewardLit = engine::Element::Create("RewardLit", popup);
        // The order matters, as tests and controller pick by index: a win shows 0 as the title and
        // 3 as the face, and a lost draw shows 2 as the title.
        lottery_->RewardSprite = {MakeSprite("lottery_win_title"), MakeSprite("lottery_lose_face"),
                                  MakeSprite("lottery_lose_title"), MakeSprite("lottery_win_face")};
        lottery_->SelectZone = zone;
        lottery_->RedBallSprite = red_;
        lottery_->BlueBallSprite = blue_;
        lottery_->WhiteBallSprite = white_;
        lottery_->TipSelect = AddText("TipSelect", select);
        lottery_->SlotZone = slots;
        lottery_->NextSelectBtn = engine::Element::Create("NextSelectBtn", select)->AddComponent<engine::gui::Button>();
        sub_->LotteryCtrl_ = lottery_;
    }

    // Not owned: these point into sprites_ and are null until BuildLottery runs. Tests compare
    // them by address with the sprite an image shows, which is why the same three objects go to
    // the controller and the rows.
    const engine::gfx::Sprite* red_ = nullptr;
    const engine::gfx::Sprite* blue_ = nullptr;
    const engine::gfx::Sprite* white_ = nullptr;
};

// The roulette page in the shape of its scene file: an eight-slot wheel a 2 s spin of three turns.
inline RoulettePage* BuildRoulettePage() {
    // The root stays active and only its child is off, unlike the entertainment page, whose root
    // is off itself. No frame is stepped in here, so the first one after the return meets a fully
    // wired page.
    auto* root = engine::Element::Create("RoulettePage");
    auto* child = engine::Element::Create("child", root);
    child->SetActive(false);
    auto* wheel = engine::Element::Create("Roulette", child);
    auto* deco = engine::Element::Create("Deco", child);
    auto* getted = engine::Element::Create("Getted", child);
    auto* tip = engine::Element::Create("Tip", child);
    auto* bar = engine::Element::Create("Progress", child);
    auto* rotate = deco->AddComponent<SimpleRotate>();
    rotate->Auto = false;
    auto* page = root->AddComponent<RoulettePage>();
    page->Roulette = wheel;
    page->rotate = rotate;
    page->Getted = getted;
    page->Tip = tip;
    page->Progress = bar->AddComponent<ProgressUI>();
    page->Free = engine::Element::Create("Free", child);
    page->ADFree = engine::Element::Create("ADFree", child);
    // One angle per slot in steps of 45 degrees, so slot i is at i * 45: slot 3 at 135 and slot 7
    // at 315.
    page->Angles = {0, 45, 90, 135, 180, 225, 270, 315};
    page->Times = 3;
    page->Secondes = 2;
    return page;
}

// The cash-out activity page (its texts are bindings of the page).
inline AmountPage* BuildAmountPage() {
    // Same outline as the roulette page, an active root with an inactive element named "child",
    // but no field is assigned here.
    auto* root = engine::Element::Create("AmountPage");
    engine::Element::Create("child", root)->SetActive(false);
    return root->AddComponent<AmountPage>();
}

}  // namespace tq_games_test
