/*
 * Subscribes to the figure picture while enabled and passes each one to a raw image. The
 * component's address is the listener key, so OnDisable removes exactly what OnEnable added.
 */
#include "game/widgets/RenderTexView.h"

#include "engine/gui/Image.h"
#include "game/widgets/RenderTex.h"

const engine::meta::TypeInfo& RenderTexView::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<RenderTexView, engine::Component>("RenderTexView")
        .Field("Target", &RenderTexView::Target);
    return type;
}

void RenderTexView::Awake() {
    if (!Target) Target = GetComponent<engine::gui::RawImage>();
}

void RenderTexView::OnEnable() {
    RenderTex::AddListener(this, [this](const engine::gfx::TexturePtr& picture) {
        if (!Target || Target->IsDestroyed()) return;
        Target->SetTexture(picture);
        // Read again with every picture, so a new figure's size applies without subscribing again.
        element()->SetLocalScale(RenderTex::CurrImageSize);
    });
}

void RenderTexView::OnDisable() { RenderTex::RemoveListener(this); }
