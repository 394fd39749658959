/*
 * Formats a reward as rich text, shows it on top and hides it with a timer. ShowBanner is the
 * entry that works without an instance: it logs the text, then calls Show if the scene has a
 * banner.
 */
#include "game/quiz/DoubleRewardCtrl.h"

#include "engine/base/Log.h"
#include "engine/gui/Text.h"
#include "game/core/Utils.h"

const engine::meta::TypeInfo& DoubleRewardCtrl::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<DoubleRewardCtrl, engine::Component>("DoubleRewardCtrl")
                                 .Field("Child", &DoubleRewardCtrl::Child)
                                 .Field("RewardText", &DoubleRewardCtrl::RewardText)
                                 .Method("ClosePanel", &DoubleRewardCtrl::ClosePanel);
    return type;
}

void DoubleRewardCtrl::Awake() {
    if (Child) Child->SetActive(false);
}

void DoubleRewardCtrl::OnDestroy() { hide_.Cancel(); }

// Type 1 with 50 and no doubling gives "获得奖励<Color=#F68A56>+50</Color>金币". Type 2 passes the
// number through Utils::ToCNY first.
std::string DoubleRewardCtrl::Text(int32_t type, int64_t number, bool isdouble) {
    std::string value;
    if (type == 1) value = std::to_string(number);
    else if (type == 2) value = Utils::ToCNY(number);
    return std::string(isdouble ? "获得翻倍奖励<Color=#F68A56>+" : "获得奖励<Color=#F68A56>+") + value + "</Color>" +
           (type == 1 ? "金币" : "元");
}

void DoubleRewardCtrl::Show(int32_t type, int64_t number, bool isdouble) {
    if (RewardText) RewardText->SetText(Text(type, number, isdouble));
    if (Child) Child->SetActive(true);
    // The last sibling is drawn over the others.
    if (element()) element()->SetAsLastSibling();
    // The earlier timer must go, or it would close the new text too soon: shown at 0 s and again
    // at 1.5 s, the banner closes at 3.5 s.
    hide_.Cancel();
    hide_ = engine::After(kShowSeconds, [this] { ClosePanel(); }, this);
}

void DoubleRewardCtrl::ClosePanel() {
    hide_.Cancel();
    hide_ = {};
    if (Child) Child->SetActive(false);
}

bool DoubleRewardCtrl::Showing() const { return Child && Child->ActiveSelf(); }

void DoubleRewardCtrl::ShowBanner(int32_t type, int64_t number, bool isdouble) {
    engine::log::Info("reward banner: {}", Text(type, number, isdouble));
    if (auto* banner = Instance()) banner->Show(type, number, isdouble);
}
