#include "game/widgets/FigureCamera.h"

#include "engine/base/App.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Image.h"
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

namespace {

// True when an active, enabled and not fully transparent raw image in this subtree shows the
// picture. The filmed stage itself is left out: what it holds is seen only through the picture.
bool ShowsPicture(const engine::Element* e, const engine::Element* stage, const engine::gfx::Texture* picture) {
    if (!e || e == stage || !e->ActiveSelf()) return false;
    if (const auto* raw = e->GetComponent<engine::gui::RawImage>();
        raw && raw->texture().get() == picture && raw->IsActiveAndEnabled() && raw->color().a > 0)
        return true;
    for (size_t i = 0; i < e->ChildCount(); ++i)
        if (ShowsPicture(e->GetChild(i), stage, picture)) return true;
    return false;
}

}  // namespace

bool FigureCamera::PictureShown() const {
    const engine::gui::GuiSystem* gui = engine::gui::GuiSystem::Current();
    if (!gui || !target_) return false;
    for (const engine::Element* root : gui->Roots())
        if (ShowsPicture(root, element(), target_.get())) return true;
    return false;
}

void FigureCamera::Render() {
    engine::gui::GuiSystem* gui = engine::gui::GuiSystem::Current();
    if (!target_ || !gui || !gui->GetRenderer() || !IsActiveAndEnabled()) return;
    // Filming costs a whole extra draw: only while something on screen shows the picture.
    // Runs before the UI is drawn, so a picture handed out this frame is filmed in time.
    if (!PictureShown()) return;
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
