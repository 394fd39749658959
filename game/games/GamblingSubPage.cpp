/*
 * Slides the sub-page in over the main page for one of two games, 1 for the scratch card and 2 for
 * the lottery, and slides it out again. Show and BackBtnOnclick each stop the running slides
 * before starting their own, so one pair at most moves the pages. Going back also runs the main
 * page's InitData, which brings the grid and countdowns up to date. The rule panels are switched
 * separately from the slides.
 */
#include "game/games/GamblingSubPage.h"

#include "game/games/GambingPage.h"
#include "game/games/GamblingMainPage.h"
#include "game/games/LotteryCtrl.h"
#include "game/games/ScratchCtrl.h"

const engine::meta::TypeInfo& GamblingSubPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<GamblingSubPage, engine::Component>("GamblingSubPage")
                                 .Field("ScratchCtrl_", &GamblingSubPage::ScratchCtrl_)
                                 .Field("LotteryCtrl_", &GamblingSubPage::LotteryCtrl_)
                                 .Field("MainPageRtf", &GamblingSubPage::MainPageRtf)
                                 .Field("SelfPageRtf", &GamblingSubPage::SelfPageRtf)
                                 .Field("nowSubPageid", &GamblingSubPage::nowSubPageid)
                                 .Field("GuagualeRule", &GamblingSubPage::GuagualeRule)
                                 .Field("LotteryRule", &GamblingSubPage::LotteryRule)
                                 .Method("BackBtnOnclick", &GamblingSubPage::BackBtnOnclick)
                                 .Method("HideRulePage", &GamblingSubPage::HideRulePage)
                                 .Method("ShowGuagualeRule", &GamblingSubPage::ShowGuagualeRule)
                                 .Method("ShowLotteryRule", &GamblingSubPage::ShowLotteryRule)
                                 .Method("ShowCurrentRule", &GamblingSubPage::ShowCurrentRule);
    return type;
}

// The slides hold plain element pointers, so they are stopped before this component goes away.
void GamblingSubPage::OnDestroy() { KillSlides(); }

void GamblingSubPage::KillSlides() {
    mainSlide_.Kill();
    subSlide_.Kill();
}

namespace {
void SetX(engine::Element* e, float x) {
    if (!e) return;
    auto p = e->AnchoredPosition();
    e->SetAnchoredPosition({x, p.y});
}
// Only x moves; y stays at its value from the start of the slide. Without an element the result is
// an empty tween, which BackBtnOnclick tests for.
engine::Tween SlideX(engine::Element* e, float to, double seconds, const void* owner) {
    if (!e) return {};
    const auto from = e->AnchoredPosition();
    return engine::TweenVector2(from, {to, from.y}, seconds, [e](engine::Vector2 v) { e->SetAnchoredPosition(v); }, owner);
}
}  // namespace

void GamblingSubPage::Show(int32_t subPageId, int32_t Cardid, const nlohmann::json& lotteryData) {
    // A slide still running (a late back-slide end would hide what opens now) stops here.
    KillSlides();
    nowSubPageid = subPageId;
    open_ = true;
    element()->SetActive(true);
    if (subPageId == 2) {
        // The other game is hidden before the chosen one is shown, since both live on the same
        // sliding page.
        if (ScratchCtrl_) ScratchCtrl_->Hide();
        if (LotteryCtrl_) LotteryCtrl_->Show(lotteryData);
    } else if (subPageId == 1) {
        if (LotteryCtrl_) LotteryCtrl_->Hide();
        if (ScratchCtrl_) ScratchCtrl_->Show(Cardid);
    }
    if (SelfPageRtf) {
        SelfPageRtf->SetActive(true);
        // Placed one screen width to the side first, so that the slide to 0 begins out of view
        // even if an earlier slide was cut short.
        SetX(SelfPageRtf, ScreenWidth);
    }
    mainSlide_ = SlideX(MainPageRtf, -150, SlideSeconds, this);
    subSlide_ = SlideX(SelfPageRtf, 0, SlideSeconds, this);
}

void GamblingSubPage::BackBtnOnclick() {
    KillSlides();
    open_ = false;
    // The way back starts from the shifted position even when the opening slide had not finished.
    SetX(MainPageRtf, -150);
    mainSlide_ = SlideX(MainPageRtf, 0, SlideSeconds, this);
    const int32_t shown = nowSubPageid;
    subSlide_ = SlideX(SelfPageRtf, ScreenWidth, SlideSeconds, this);
    auto finish = [this, shown] {
        // The card is hidden only at the end of the slide, so it stays visible while the page
        // moves out.
        if (shown == 1 && ScratchCtrl_) ScratchCtrl_->Hide();
        if (SelfPageRtf) SelfPageRtf->SetActive(false);
    };
    if (subSlide_) subSlide_.OnComplete(finish);
    else finish();
    // Runs while the pages are still moving. open_ is already false by now, so a renewal countdown
    // that ends from here on is not held back by CardOpen.
    if (GambingPage* page = GambingPage::Instance(); page && page->MainPage_) page->MainPage_->InitData();
}

// The ids here are 0 for the scratch card and 1 for the lottery, one lower than the sub-page ids;
// any other id changes nothing.
void GamblingSubPage::ShowRulePage(int32_t id) {
    engine::Element* panel = id == 0 ? GuagualeRule : id == 1 ? LotteryRule : nullptr;
    if (!panel) return;
    if (GuagualeRule) GuagualeRule->SetActive(panel == GuagualeRule);
    if (LotteryRule) LotteryRule->SetActive(panel == LotteryRule);
    panel->SetActive(true);
    // A panel is visible only while its parent is active, and HideRulePage switches the parent off
    // too.
    if (engine::Element* parent = panel->Parent()) parent->SetActive(true);
}

void GamblingSubPage::HideRulePage() {
    for (engine::Element* panel : {GuagualeRule, LotteryRule}) {
        if (!panel) continue;
        panel->SetActive(false);
        if (engine::Element* parent = panel->Parent()) parent->SetActive(false);
    }
}
