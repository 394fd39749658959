/*
 * Slides one picture element between its resting place and the answer card that was picked. Awake
 * records the resting position, SelectAnswer starts a tween from wherever the element stands at
 * that moment, and SetActive stops the tween and puts the element back. SetImage only changes the
 * picture and its scale, apart from the movement.
 */
#include "game/quiz/PlayerFigure.h"

#include "engine/base/Log.h"
#include "engine/gui/Image.h"
#include "game/core/GameMgr.h"
#include "game/widgets/RenderTex.h"

const engine::meta::TypeInfo& PlayerFigure::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<PlayerFigure, engine::Component>("PlayerFigure")
                                 .Field("image", &PlayerFigure::image)
                                 .Field("rTF", &PlayerFigure::rTF)
                                 .Field("sourcePos", &PlayerFigure::sourcePos);
    return type;
}

void PlayerFigure::Awake() {
    rTF = element();
    if (rTF) sourcePos = rTF->AnchoredPosition();
    if (!image) image = GetComponent<engine::gui::RawImage>();
}

void PlayerFigure::OnDestroy() { move_.Kill(); }

void PlayerFigure::SetActive(bool active) {
    // A call that changes nothing ends here, so showing an already visible figure does not break
    // off its jump.
    if (!rTF || rTF->ActiveSelf() == active) return;
    // The tween has to end before the position is reset, or its next step would move the figure
    // away again.
    move_.Kill();
    rTF->SetActive(active);
    rTF->SetAnchoredPosition(sourcePos);
}

engine::Vector2 PlayerFigure::TargetOf(int32_t option) {
    static const std::vector<engine::Vector2> fallback = {{0, 80}, {0, -175}, {0, -430}};
    const auto& list = GameMgr::Instance() ? GameMgr::Instance()->btnPosList : fallback;
    // `option` counts from 1 and must be 1…3, which SelectAnswer checks first. Card 2 with the
    // fallback anchors gives y = -175 - (4·2 + 20) = -203.
    engine::Vector2 anchor = list[static_cast<size_t>(option - 1)];
    return {anchor.x, anchor.y - static_cast<float>(4 * option + 20)};
}

void PlayerFigure::SelectAnswer(int32_t option) {
    if (!rTF) return;
    if (option < 1 || option > 3) {
        engine::log::Error("player figure: no card {}", option);
        return;
    }
    move_.Kill();
    engine::Element* e = rTF;
    move_ = engine::TweenVector2(e->AnchoredPosition(), TargetOf(option), 0.4,
                                 [e](engine::Vector2 p) { e->SetAnchoredPosition(p); }, this);
}

void PlayerFigure::SetImage(const engine::gfx::TexturePtr& texture) {
    if (!image || !texture) return;
    image->SetTexture(texture);
    image->SetColor({1, 1, 1, 1});  // clear in the scene until the first picture
    if (engine::Element* e = image->element()) e->SetLocalScale(RenderTex::CurrImageSize);
}
