#include "game/widgets/FigureCamera.h"

#include "engine/base/App.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/Element.h"

#include <algorithm>

using engine::meta::TypeInfo;

const TypeInfo& FigureCamera::StaticType() {
    static const auto type = TypeInfo::Make<FigureCamera, engine::Component>("FigureCamera")
        .Field("orthographicSize", &FigureCamera::orthographicSize)
        .Field("background", &FigureCamera::background)
        .Method("Render", &FigureCamera::Render);
    return type;
}

void FigureCamera::SetTargetTexture(engine::gfx::TexturePtr target) {
    target_ = std::move(target);
    FrameView();
}

void FigureCamera::FrameView() {
    if (!element()) return;
    const float height = 2 * std::max(orthographicSize, 1.0f);
    const float aspect = target_ && target_->Height() > 0 ? static_cast<float>(target_->Width()) / static_cast<float>(target_->Height()) : 1.0f;
    const engine::Vector2 size{height * aspect, height};
    engine::Element* e = element();
    if (e->AnchorMin() != e->AnchorMax()) e->SetAnchorMax(e->AnchorMin());
    if (e->SizeDelta() != size) e->SetSizeDelta(size);
}

void FigureCamera::Render() {
    engine::gui::GuiSystem* gui = engine::gui::GuiSystem::Current();
    if (!target_ || !gui || !gui->GetRenderer() || !IsActiveAndEnabled()) return;
    FrameView();
    gui->DrawInto(target_, element(), background);
    ++renders_;
}

void FigureCamera::OnEnable() {
    if (engine::App* app = engine::App::Current())
        hook_ = app->AddHook(engine::Phase::Render, [this] { Render(); }, engine::gui::GuiSystem::kDrawOrder - 10);
}

void FigureCamera::OnDisable() {
    if (engine::App* app = engine::App::Current(); app && hook_) app->RemoveHook(hook_);
    hook_ = 0;
}
