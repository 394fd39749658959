/*
 * Drives the toast with one tween that is built on first use, then played forward to grow the text
 * and backward to shrink it. ShowTip logs first, so the text is recorded even when Show drops it.
 */
#include "game/rewards/TipsPage.h"

#include "engine/base/Log.h"
#include "engine/base/Timer.h"
#include "engine/gui/Text.h"

const engine::meta::TypeInfo& TipsPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<TipsPage, engine::Component>("TipsPage")
                                 .Field("ShowText", &TipsPage::ShowText)
                                 .Field("Rtf", &TipsPage::Rtf);
    return type;
}

void TipsPage::Awake() {
    if (Rtf) Rtf->SetLocalScale({0, 0, 0});
}

void TipsPage::OnDestroy() { tween.Kill(); }

void TipsPage::ShowTip(const std::string& tip) {
    engine::log::Info("toast: {}", tip);
    if (TipsPage* page = Instance()) page->Show(tip);
}

void TipsPage::Show(const std::string& tip) {
    if (isShow) return;
    isShow = true;
    if (ShowText) ShowText->SetText(tip);
    // Auto-kill is off because this same tween must survive its end to be reversed and replayed.
    if (!tween) {
        engine::Vector3 from = Rtf ? Rtf->LocalScale() : engine::Vector3{0, 0, 0};
        engine::Element* target = Rtf;
        tween = engine::TweenVector3(from, {1, 1, 1}, 0.2, [target](engine::Vector3 s) {
                    if (target) target->SetLocalScale(s);
                }, this).SetAutoKill(false);
    }
    if (element()) element()->SetAsLastSibling();
    tween.PlayForward();
    // Counted from the start of the growth, so full size lasts about 1.8 of the 2 seconds.
    engine::After(2.0, [this] {
        tween.PlayBackwards();
        isShow = false;
    }, this);
}

std::string TipsPage::Shown() const { return isShow && ShowText ? ShowText->text() : std::string(); }
