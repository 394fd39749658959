/*
 * Places the tutorial finger and switches it on or off. The variant without a position looks up
 * the card of the current right answer in the game manager's position list and passes the point on
 * to the Vector2 variant.
 */
#include "game/quiz/GuidePage.h"

#include "engine/base/Log.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/widgets/VesselRefresh.h"

const engine::meta::TypeInfo& GuidePage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<GuidePage, UIRoot<GuidePage>>("GuidePage")
                                 .Field("Finger", &GuidePage::Finger)
                                 .Method("IsShowed", &GuidePage::IsShowed);
    return type;
}

void GuidePage::Awake() {
    UIRoot<GuidePage>::Awake();
    if (!Finger) VesselRefresh::FillFromTags(*this);
    if (Finger) Finger->SetActive(false);
}

bool GuidePage::IsShowed() const { return Finger && Finger->ActiveSelf(); }

void GuidePage::AnswerGuide(bool isShow) {
    auto* game = GameMgr::Instance();
    const int32_t index = UserInfo::NowLevelAnswer - 1;
    // Answers count from 1 and the list from 0. With no usable card, showing is logged and
    // skipped, but hiding still works.
    if (!game || index < 0 || index >= static_cast<int32_t>(game->btnPosList.size())) {
        if (isShow) engine::log::Error("tutorial finger: no card for answer {}", UserInfo::NowLevelAnswer);
        if (Finger && !isShow) Finger->SetActive(false);
        return;
    }
    engine::Vector2 pos = game->btnPosList[static_cast<size_t>(index)];
    AnswerGuide(isShow, engine::Vector2{pos.x, pos.y - 100});
}

void GuidePage::AnswerGuide(bool isShow, engine::Vector2 pos) {
    // A repeated show returns here, so it doesn't move a finger that is already visible.
    if (!Finger || IsShowed() == isShow) return;
    Finger->SetAnchoredPosition(pos);
    Finger->SetActive(isShow);
}

void GuidePage::AnswerGuide(bool isShow, engine::Vector3 worldPos) {
    if (!Finger || IsShowed() == isShow) return;
    Finger->SetWorldPosition(worldPos);
    Finger->SetActive(isShow);
}
