#pragma once
// Image: a graphic showing a sprite (plain, nine-sliced, tiled or filled). RawImage: any texture,
// for example a render target.
#include "engine/gfx/Sprite.h"
#include "engine/gui/Graphic.h"
#include "engine/gui/LayoutInterfaces.h"

namespace engine::gui {

class Image : public Graphic, public ILayoutElement {
public:
    // Table "Image": "sprite" (name in the sprite library), "imageType" (scene files keep "type" for
    // the component type), "fillMethod", "fillAmount",
    // "fillOrigin", "fillClockwise", "fillCenter", "preserveAspect", "pixelsPerUnitMultiplier".
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    enum class ImageType { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    // Fill origins: Horizontal Left 0 / Right 1; Vertical Bottom 0 / Top 1; Radial90 BottomLeft 0,
    // TopLeft 1, TopRight 2, BottomRight 3; Radial180 and Radial360 Bottom 0, Left/Right 1 … as below.
    enum OriginHorizontal { Left = 0, Right = 1 };
    enum OriginVertical { Bottom = 0, Top = 1 };
    enum Origin360 { Origin360Bottom = 0, Origin360Right = 1, Origin360Top = 2, Origin360Left = 3 };
    enum Origin180 { Origin180Bottom = 0, Origin180Left = 1, Origin180Top = 2, Origin180Right = 3 };

    const gfx::Sprite* sprite() const { return sprite_; }
    void SetSprite(const gfx::Sprite* s);
    ImageType type() const { return type_; }
    void SetType(ImageType t);
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod m);
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float v);  // clamped to 0…1
    int fillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int o);
    bool fillClockwise() const { return fillClockwise_; }
    void SetFillClockwise(bool v);
    bool fillCenter() const { return fillCenter_; }
    void SetFillCenter(bool v);
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool v);
    float pixelsPerUnitMultiplier() const { return ppuMultiplier_; }
    void SetPixelsPerUnitMultiplier(float v);

    // Sprite pixels per canvas unit: the sprite's pixels per unit ÷ the canvas's 100 reference
    // pixels per unit, so a sprite made at 100 pixels per unit shows one pixel per canvas unit
    // (the multiplier applies to slice borders and tiles only).
    float pixelsPerUnit() const;
    // Upper anchor := lower anchor; size := the sprite's pixel size ÷ pixels per unit. Nothing
    // without a sprite.
    void SetNativeSize();

    const gfx::Texture* MainTexture() const override;

    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }

protected:
    void OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>& textures) override;
    // A showing image wants its sprite's picture soon (drawn ahead, before the frame needs it).
    void OnEnable() override;

private:
    Rect DrawingRect() const;
    Rect SpriteUV() const;  // sprite's uv rect (x, y = lower-left in a y-up uv space)
    void Simple(VertexHelper& vh, const Rect& r, const Rect& uv) const;
    void Sliced(VertexHelper& vh, const Rect& r) const;
    void Tiled(VertexHelper& vh, const Rect& r) const;
    void Filled(VertexHelper& vh, const Rect& r, const Rect& uv) const;

    const gfx::Sprite* sprite_ = nullptr;
    ImageType type_ = ImageType::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    float fillAmount_ = 1;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
    bool fillCenter_ = true;
    bool preserveAspect_ = false;
    float ppuMultiplier_ = 1;
};

class RawImage : public Graphic {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    const gfx::TexturePtr& texture() const { return texture_; }
    void SetTexture(gfx::TexturePtr t);
    // Part of the texture shown, 0…1 (x, y of the lower-left corner in a y-up space).
    Rect uvRect() const { return uvRect_; }
    void SetUVRect(const Rect& r);
    void SetNativeSize();
    const gfx::Texture* MainTexture() const override { return texture_.get(); }

protected:
    void OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>& textures) override;

private:
    gfx::TexturePtr texture_;
    Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine::gui

namespace engine::meta {
// Sprites are written by name in scene files and looked up in the active sprite library.
template <>
struct JsonValue<const gfx::Sprite*> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, const gfx::Sprite*& out, std::string& err);
};
// A list of sprites: an array of names.
template <>
struct JsonValue<std::vector<const gfx::Sprite*>> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, std::vector<const gfx::Sprite*>& out, std::string& err);
};
}  // namespace engine::meta
