#pragma once
// An orthographic camera for the UI tree: draws its element's subtree into a render target once
// a frame, before the UI itself is drawn, while an active raw image outside its subtree shows
// that target (nothing is filmed while no one can see it). The view is centred on the element and is
// 2 × orthographicSize canvas units high, as wide as the target's aspect asks; the element's own
// rect is kept at that size. Place it off the visible canvas (the figure stage) so that what it
// films is seen only through its picture.
//   { "type": "FigureCamera", "orthographicSize": 200, "background": "#00000000" }
#include "engine/base/Math.h"
#include "engine/gfx/Renderer.h"
#include "engine/scene/Component.h"

class FigureCamera : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    float orthographicSize = 200;
    engine::Color background = engine::Color::Clear();

    const engine::gfx::TexturePtr& targetTexture() const { return target_; }
    void SetTargetTexture(engine::gfx::TexturePtr target);
    // Frames the view and draws it into the target now (nothing without a target or a renderer,
    // or while no active raw image shows the target).
    void Render();
    bool PictureShown() const;
    // Number of pictures drawn.
    int64_t RenderCount() const { return renders_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void FrameView();
    engine::gfx::TexturePtr target_;
    int hook_ = 0;
    int64_t renders_ = 0;
};
