/*
 * Turns sprites and textures into coloured quads and triangle fans for the UI mesh. Setters mark
 * layout dirty when the preferred size may change and only the vertices otherwise; OnPopulateMesh
 * then picks a rect and a mesh builder by image type. Positions are y up and texture coordinates y
 * down, and the builders reconcile the two by working in fractions of the sprite's box measured
 * from its lower-left corner. The JSON readers at the end resolve sprite names through the active
 * sprite library.
 */
#include "engine/gui/Image.h"

#include "engine/gfx/Sprite.h"
#include "engine/scene/Element.h"

#include <algorithm>
#include <cmath>

namespace engine::gui {
namespace {

constexpr float kReferencePixelsPerUnit = 100;

// Texture coordinates of a box: u left/right, v at the box's bottom and top (textures are y down).
struct UVBox {
    float u0 = 0, u1 = 1, vBottom = 1, vTop = 0;
    // Maps fractions from the lower-left corner to texture coordinates. For a uv rect of x 0.25, y
    // 0.5, width 0.5, height 0.25, vBottom is 0.75 and vTop 0.5, so At(0, 0) gives (0.25, 0.75)
    // and At(1, 1) gives (0.75, 0.5).
    Vector2 At(float fx, float fy) const { return {u0 + (u1 - u0) * fx, vBottom + (vTop - vBottom) * fy}; }
};

UVBox BoxOf(const Rect& uvRect) {  // uvRect in texture space (y down)
    return {uvRect.x, uvRect.xMax(), uvRect.yMax(), uvRect.y};
}

void AddQuad(VertexHelper& vh, Vector2 p0, Vector2 p1, Vector2 uv0, Vector2 uv1, Color c) {
    // p0 lower-left, p1 upper-right; uv0 at p0, uv1 at p1
    UIVertex q[4];
    // The corners run lower-left, upper-left, upper-right, lower-right; texture coordinates must
    // follow the same order or the picture twists.
    q[0] = {{p0.x, p0.y, 0}, c, {uv0.x, uv0.y}};
    q[1] = {{p0.x, p1.y, 0}, c, {uv0.x, uv1.y}};
    q[2] = {{p1.x, p1.y, 0}, c, {uv1.x, uv1.y}};
    q[3] = {{p1.x, p0.y, 0}, c, {uv1.x, uv0.y}};
    vh.AddUIVertexQuad(q);
}

// Finds the texture coordinate of a point by its relative place in the rect, so a partly filled
// image shows the matching part of the picture. A side of zero length maps to fraction 0 instead
// of dividing by zero.
Vector2 MapUV(const Rect& r, const UVBox& box, Vector2 p) {
    float fx = r.width != 0 ? (p.x - r.x) / r.width : 0;
    float fy = r.height != 0 ? (p.y - r.y) / r.height : 0;
    return box.At(fx, fy);
}

}  // namespace

// The accessors go through the setters, so values written by name get the same clamping and dirty
// marking as calls from code. The table is built once, on the first call.
const meta::TypeInfo& Image::StaticType() {
    static const auto type = meta::TypeInfo::Make<Image, Graphic>("Image")
        .Accessor<Image>("sprite", [](Image& i) { return i.sprite(); }, [](Image& i, const gfx::Sprite* s) { i.SetSprite(s); })
        .Accessor<Image>("imageType", [](Image& i) { return i.type(); }, [](Image& i, ImageType t) { i.SetType(t); })
        .Accessor<Image>("fillMethod", [](Image& i) { return i.fillMethod(); }, [](Image& i, FillMethod m) { i.SetFillMethod(m); })
        .Accessor<Image>("fillAmount", [](Image& i) { return i.fillAmount(); }, [](Image& i, float v) { i.SetFillAmount(v); })
        .Accessor<Image>("fillOrigin", [](Image& i) { return i.fillOrigin(); }, [](Image& i, int v) { i.SetFillOrigin(v); })
        .Accessor<Image>("fillClockwise", [](Image& i) { return i.fillClockwise(); }, [](Image& i, bool v) { i.SetFillClockwise(v); })
        .Accessor<Image>("fillCenter", [](Image& i) { return i.fillCenter(); }, [](Image& i, bool v) { i.SetFillCenter(v); })
        .Accessor<Image>("preserveAspect", [](Image& i) { return i.preserveAspect(); }, [](Image& i, bool v) { i.SetPreserveAspect(v); })
        .Accessor<Image>("pixelsPerUnitMultiplier", [](Image& i) { return i.pixelsPerUnitMultiplier(); },
                         [](Image& i, float v) { i.SetPixelsPerUnitMultiplier(v); })
        .Method("SetNativeSize", &Image::SetNativeSize);
    return type;
}

void Image::SetSprite(const gfx::Sprite* s) {
    if (sprite_ == s) return;
    sprite_ = s;
    // The preferred size depends on the sprite, so new vertices alone would not be enough.
    SetLayoutDirty();
    // A hidden image asks for nothing yet; OnEnable makes the request when it is enabled with a
    // sprite.
    if (sprite_ && Enabled() && element() && element()->ActiveInHierarchy())
        if (auto* library = gfx::SpriteLibrary::Active()) library->DrawSoon(*sprite_);
}

void Image::OnEnable() {
    Graphic::OnEnable();
    if (sprite_)
        if (auto* library = gfx::SpriteLibrary::Active()) library->DrawSoon(*sprite_);
}
// Layout is marked because sliced and tiled images prefer the size of their borders, the other
// types the full sprite size. The fill settings below leave the preferred size alone and mark only
// the vertices.
void Image::SetType(ImageType t) { if (type_ != t) { type_ = t; SetLayoutDirty(); } }
void Image::SetFillMethod(FillMethod m) { if (fillMethod_ != m) { fillMethod_ = m; SetVerticesDirty(); } }
void Image::SetFillAmount(float v) {
    // Clamping comes before the comparison, so setting 1.5 on a full image changes nothing and
    // causes no rebuild.
    v = std::clamp(v, 0.0f, 1.0f);
    if (fillAmount_ != v) { fillAmount_ = v; SetVerticesDirty(); }
}
void Image::SetFillOrigin(int o) { if (fillOrigin_ != o) { fillOrigin_ = o; SetVerticesDirty(); } }
void Image::SetFillClockwise(bool v) { if (fillClockwise_ != v) { fillClockwise_ = v; SetVerticesDirty(); } }
void Image::SetFillCenter(bool v) { if (fillCenter_ != v) { fillCenter_ = v; SetVerticesDirty(); } }
void Image::SetPreserveAspect(bool v) { if (preserveAspect_ != v) { preserveAspect_ = v; SetVerticesDirty(); } }
void Image::SetPixelsPerUnitMultiplier(float v) {
    // The multiplier is a divisor for borders and tiles, so it is kept above zero.
    v = std::max(v, 0.01f);
    if (ppuMultiplier_ != v) { ppuMultiplier_ = v; SetLayoutDirty(); }
}

// A sprite at 200 pixels per unit gives 2, so 300 of its pixels span 150 canvas units. No sprite,
// or a value that is not positive, gives 1, so callers can divide by the result.
float Image::pixelsPerUnit() const {
    float ppu = sprite_ && sprite_->pixelsPerUnit > 0 ? sprite_->pixelsPerUnit : kReferencePixelsPerUnit;
    return ppu / kReferencePixelsPerUnit;
}

void Image::SetNativeSize() {
    if (!sprite_ || !element()) return;
    Vector2 size = sprite_->PixelSize() / pixelsPerUnit();
    // With both anchors at one point the parent's size no longer adds to the element's, so the
    // size delta is the full size.
    element()->SetAnchorMax(element()->AnchorMin());
    element()->SetSizeDelta(size);
    SetVerticesDirty();
}

const gfx::Texture* Image::MainTexture() const { return sprite_ ? sprite_->GetTexture().get() : nullptr; }

// Sliced and tiled images ask only for room for their borders, since the middle can take any size.
// Borders of 20 and 30 pixels with pixelsPerUnit() 1 and multiplier 2 give 25.
float Image::preferredWidth() const {
    if (!sprite_) return 0;
    if (type_ == ImageType::Sliced || type_ == ImageType::Tiled)
        return (sprite_->border.left + sprite_->border.right) / (pixelsPerUnit() * ppuMultiplier_);
    return static_cast<float>(sprite_->width) / pixelsPerUnit();
}

float Image::preferredHeight() const {
    if (!sprite_) return 0;
    if (type_ == ImageType::Sliced || type_ == ImageType::Tiled)
        return (sprite_->border.top + sprite_->border.bottom) / (pixelsPerUnit() * ppuMultiplier_);
    return static_cast<float>(sprite_->height) / pixelsPerUnit();
}

// The sprite's place in its texture as fractions, still y down: y is the upper edge, as BoxOf
// expects. A 64 by 32 area at pixel (128, 0) of a 256 by 256 texture gives x 0.5, y 0, width 0.25,
// height 0.125. Without a usable texture the full 0 to 1 box is returned.
Rect Image::SpriteUV() const {
    if (!sprite_ || !sprite_->GetTexture() || sprite_->GetTexture()->Width() <= 0) return {0, 0, 1, 1};
    float w = static_cast<float>(sprite_->GetTexture()->Width()), h = static_cast<float>(sprite_->GetTexture()->Height());
    Rect tr = sprite_->textureRect;
    // An empty textureRect means the sprite starts at the texture's origin with its own width and
    // height.
    if (tr.width <= 0 || tr.height <= 0) tr = {0, 0, static_cast<float>(sprite_->width), static_cast<float>(sprite_->height)};
    return {tr.x / w, tr.y / h, tr.width / w, tr.height / h};
}

// Shrinks one side of the rect to the sprite's proportions when preserveAspect_ is on. The pivot
// decides where the spare room goes: a 200 by 100 sprite in a 100 by 100 rect becomes 50 high, and
// with pivot y 0.5 it moves up by 25, with pivot y 0 it stays at the bottom. Empty sizes return
// early, which keeps both ratios free of division by zero.
Rect Image::DrawingRect() const {
    Rect r = GetPixelAdjustedRect();
    if (!preserveAspect_ || !sprite_ || sprite_->width <= 0 || sprite_->height <= 0 || r.width <= 0 || r.height <= 0) return r;
    float spriteRatio = static_cast<float>(sprite_->width) / static_cast<float>(sprite_->height);
    float rectRatio = r.width / r.height;
    Vector2 pivot = element()->Pivot();
    if (spriteRatio > rectRatio) {
        float old = r.height;
        r.height = r.width / spriteRatio;
        r.y += (old - r.height) * pivot.y;
    } else {
        float old = r.width;
        r.width = r.height * spriteRatio;
        r.x += (old - r.width) * pivot.x;
    }
    return r;
}

void Image::OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>&) {
    Rect uv = SpriteUV();
    if (!sprite_) {
        // a plain colour: slicing and tiling mean nothing, filling still does (progress bars)
        if (type_ == ImageType::Filled) Filled(vh, GetPixelAdjustedRect(), uv);
        else Simple(vh, GetPixelAdjustedRect(), uv);
        return;
    }
    // Only Simple and Filled use DrawingRect. Sliced and Tiled cover the whole rect whatever
    // preserveAspect_ says, even when a sprite without slices falls back to one plain quad.
    switch (type_) {
        case ImageType::Simple: Simple(vh, DrawingRect(), uv); break;
        case ImageType::Sliced:
            if (sprite_->Sliced()) Sliced(vh, GetPixelAdjustedRect());
            else Simple(vh, GetPixelAdjustedRect(), uv);
            break;
        case ImageType::Tiled: Tiled(vh, GetPixelAdjustedRect()); break;
        case ImageType::Filled: Filled(vh, DrawingRect(), uv); break;
    }
}

void Image::Simple(VertexHelper& vh, const Rect& r, const Rect& uvRect) const {
    UVBox b = BoxOf(uvRect);
    AddQuad(vh, {r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}, b.At(0, 0), b.At(1, 1), color_);
}

// Cuts the rect into a 3 by 3 grid: corners keep their size, edges stretch one way and the centre
// both ways. Tiled also comes here when it cannot tile.
void Image::Sliced(VertexHelper& vh, const Rect& r) const {
    Rect uv = SpriteUV();
    float ppu = pixelsPerUnit() * ppuMultiplier_;
    const auto& bd = sprite_->border;
    // borders in units, shrunk in proportion when the rect is smaller than both borders together
    float bl = bd.left / ppu, br = bd.right / ppu, bb = bd.bottom / ppu, bt = bd.top / ppu;
    // Borders of 30 and 30 in a rect 40 wide are scaled by 2/3 to 20 each. The middle column is
    // then empty and is skipped in the loop.
    if (bl + br > r.width && bl + br > 0) { float k = r.width / (bl + br); bl *= k; br *= k; }
    if (bb + bt > r.height && bb + bt > 0) { float k = r.height / (bb + bt); bb *= k; bt *= k; }
    float sw = static_cast<float>(sprite_->width), sh = static_cast<float>(sprite_->height);
    float xs[4] = {r.xMin(), r.xMin() + bl, r.xMax() - br, r.xMax()};
    float ys[4] = {r.yMin(), r.yMin() + bb, r.yMax() - bt, r.yMax()};
    // uv: fractions of the sprite's own box
    UVBox box = BoxOf(uv);
    // These fractions use the sprite's full borders, not the shrunk ones, so a squeezed corner
    // still shows its whole picture.
    float fx[4] = {0, bd.left / sw, 1 - bd.right / sw, 1};
    float fy[4] = {0, bd.bottom / sh, 1 - bd.top / sh, 1};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            if (!fillCenter_ && x == 1 && y == 1) continue;
            // Leaves out cells without area, such as the column of a zero border.
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
            AddQuad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, box.At(fx[x], fy[y]), box.At(fx[x + 1], fy[y + 1]), color_);
        }
}

// Repeats the sprite's centre over the area inside the borders, then draws the borders around it.
// The multiplier changes tile and border size alike.
void Image::Tiled(VertexHelper& vh, const Rect& r) const {
    float ppu = pixelsPerUnit() * ppuMultiplier_;
    const auto& bd = sprite_->border;
    float sw = static_cast<float>(sprite_->width), sh = static_cast<float>(sprite_->height);
    UVBox box = BoxOf(SpriteUV());
    float bl = bd.left / ppu, br = bd.right / ppu, bb = bd.bottom / ppu, bt = bd.top / ppu;
    // A tile is the sprite without its borders: 100 pixels wide with borders of 10 on both sides
    // gives 80 units at scale 1.
    float tileW = (sw - bd.left - bd.right) / ppu, tileH = (sh - bd.top - bd.bottom) / ppu;
    // Without a centre to repeat there would be no step for the loops, and borders wider than the
    // rect would give a negative inner area; Sliced handles both.
    if (tileW <= 0 || tileH <= 0 || bl + br > r.width || bb + bt > r.height) {
        Sliced(vh, r);
        return;
    }
    Rect inner{r.x + bl, r.y + bb, r.width - bl - br, r.height - bb - bt};
    const float ix0 = bd.left / sw, ix1 = 1 - bd.right / sw, iy0 = bd.bottom / sh, iy1 = 1 - bd.top / sh;
    long tiles = static_cast<long>(std::ceil(inner.width / tileW)) * static_cast<long>(std::ceil(inner.height / tileH));
    if (tiles > 10000) {  // a tiny tile over a huge rect: stretch instead of drowning the renderer
        // With the tile as large as the inner area, the loops below produce a single quad.
        tileW = inner.width;
        tileH = inner.height;
    }
    if (fillCenter_) {
        // The small margin keeps rounding in the repeated additions from adding a hair-thin extra
        // row or column at the end.
        for (float y = inner.y; y < inner.yMax() - 1e-4f; y += tileH) {
            float y1 = std::min(y + tileH, inner.yMax());
            float fy1 = iy0 + (iy1 - iy0) * ((y1 - y) / tileH);
            for (float x = inner.x; x < inner.xMax() - 1e-4f; x += tileW) {
                float x1 = std::min(x + tileW, inner.xMax());
                // The last tile is cropped, not squeezed. An inner width of 200 with tiles of 80
                // gives 80, 80 and 40; with ix0 0.1 and ix1 0.9 the last one ends at 0.1 + 0.8 *
                // 0.5 = 0.5.
                float fx1 = ix0 + (ix1 - ix0) * ((x1 - x) / tileW);
                AddQuad(vh, {x, y}, {x1, y1}, box.At(ix0, iy0), box.At(fx1, fy1), color_);
            }
        }
    }
    // Without borders the inner area is the whole rect, so nothing is left to draw.
    if (bd.IsZero()) return;
    // borders stretched along their edges, corners as they are
    float xs[4] = {r.xMin(), inner.xMin(), inner.xMax(), r.xMax()};
    float ys[4] = {r.yMin(), inner.yMin(), inner.yMax(), r.yMax()};
    float fx[4] = {0, ix0, ix1, 1};
    float fy[4] = {0, iy0, iy1, 1};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            // The centre was tiled above, or left out on purpose when fillCenter_ is off.
            if (x == 1 && y == 1) continue;
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
            AddQuad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, box.At(fx[x], fy[y]), box.At(fx[x + 1], fy[y + 1]), color_);
        }
}

// Draws the part of the rect given by fillAmount_, as one cropped quad for linear fills or a
// triangle fan for radial ones. Texture coordinates are cut with the shape, so filling uncovers
// the picture instead of stretching it. Amounts up to 0.001 draw nothing.
void Image::Filled(VertexHelper& vh, const Rect& r, const Rect& uvRect) const {
    float f = fillAmount_;
    if (f <= 0.001f || r.width <= 0 || r.height <= 0) return;
    UVBox box = BoxOf(uvRect);
    if (fillMethod_ == FillMethod::Horizontal || fillMethod_ == FillMethod::Vertical) {
        Vector2 p0{r.xMin(), r.yMin()}, p1{r.xMax(), r.yMax()};
        Vector2 f0{0, 0}, f1{1, 1};
        if (fillMethod_ == FillMethod::Horizontal) {
            // Position and texture are cut by the same share: with width 200 and f 0.25 the quad
            // keeps the right 50 units and starts at texture fraction 0.75. Any origin other than
            // Right fills from the left.
            if (fillOrigin_ == Right) { p0.x = r.xMax() - r.width * f; f0.x = 1 - f; }
            else { p1.x = r.xMin() + r.width * f; f1.x = f; }
        } else {
            if (fillOrigin_ == Top) { p0.y = r.yMax() - r.height * f; f0.y = 1 - f; }
            else { p1.y = r.yMin() + r.height * f; f1.y = f; }
        }
        AddQuad(vh, p0, p1, box.At(f0.x, f0.y), box.At(f1.x, f1.y), color_);
        return;
    }
    // radial fills: a fan from the centre (rect centre, edge middle or corner) to the boundary
    float x0 = r.xMin(), x1 = r.xMax(), y0 = r.yMin(), y1 = r.yMax();
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    Vector2 c{cx, cy};
    float start = 0, total = 360;
    // Wraps any integer into 0 to 3. The second step is needed because % keeps the sign in C++: -1
    // gives -1, then 3.
    int o = ((fillOrigin_ % 4) + 4) % 4;
    switch (fillMethod_) {
        case FillMethod::Radial90: {
            const Vector2 corners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
            c = corners[o];
            total = 90;
            // Angles are in degrees, counterclockwise from the x axis. Clockwise from the
            // lower-left corner starts at 90, straight up, and ends at 0; counterclockwise runs
            // from 0 to 90. Each next corner turns this by -90.
            start = fillClockwise_ ? 90.0f - 90.0f * static_cast<float>(o) : -90.0f * static_cast<float>(o);
            break;
        }
        case FillMethod::Radial180: {
            const Vector2 mids[4] = {{cx, y0}, {x0, cy}, {cx, y1}, {x1, cy}};
            c = mids[o];
            total = 180;
            // From the bottom middle a clockwise fill starts at 180, pointing left, and passes
            // over the top to 0; counterclockwise starts at 0. Origin 1 is the left side here.
            start = 180.0f - 90.0f * static_cast<float>(o) - (fillClockwise_ ? 0.0f : 180.0f);
            break;
        }
        default:
            total = 360;
            // The start points from the centre to the origin side: -90 for bottom, then 0 right,
            // 90 top, 180 left. Origin 1 is the right side here, unlike Radial180.
            start = -90.0f + 90.0f * static_cast<float>(o);
            break;
    }
    float sign = fillClockwise_ ? -1.0f : 1.0f;
    float sweep = total * f;
    constexpr float kDeg = 3.14159265358979f / 180.0f;
    // The stops of the fan, in degrees travelled from the start whatever the direction. Rect
    // corners inside the sweep are added, because a triangle spanning a corner would cut it off.
    std::vector<float> us{0.0f, sweep};
    const Vector2 rectCorners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (const auto& k : rectCorners) {
        Vector2 v = k - c;
        // For Radial90 the fan's centre is itself a corner and has no direction.
        if (v.SqrLength() < 1e-8f) continue;
        float a = std::atan2(v.y, v.x) / kDeg;
        // Turns the corner's angle into distance along the sweep. On a square with Radial360,
        // bottom origin, clockwise and f 0.5, start is -90 and sweep 180; the left corners land at
        // 45 and 135 and are kept, the right ones at 225 and 315 and are dropped.
        float u = std::fmod((a - start) * sign, 360.0f);
        if (u < 0) u += 360.0f;
        // A corner at either end of the sweep would only repeat a stop and add an empty triangle.
        if (u > 1e-3f && u < sweep - 1e-3f) us.push_back(u);
    }
    // Neighbouring stops become triangles, and the corners were added after the end stop, so order
    // matters.
    std::sort(us.begin(), us.end());
    // Follows a ray from the centre to the rect's outline by taking the nearest side it heads for.
    auto boundary = [&](float u) {
        float a = (start + sign * u) * kDeg;
        float dx = std::cos(a), dy = std::sin(a);
        float t = 1e30f;
        // Directions almost parallel to a side ignore it. Straight up from a centre on the left
        // edge, the rounded cosine can be slightly negative, and counting that edge would give
        // distance 0 and collapse the point onto the centre.
        if (dx > 1e-6f) t = std::min(t, (x1 - c.x) / dx);
        if (dx < -1e-6f) t = std::min(t, (x0 - c.x) / dx);
        if (dy > 1e-6f) t = std::min(t, (y1 - c.y) / dy);
        if (dy < -1e-6f) t = std::min(t, (y0 - c.y) / dy);
        if (t > 1e29f) t = 0;
        return Vector2{c.x + dx * t, c.y + dy * t};
    };
    // Indices count from the start of the mesh, so the fan is offset by the vertices already in
    // it.
    int centre = vh.currentVertCount();
    Vector2 cuv = MapUV(r, box, c);
    vh.AddVert({c.x, c.y, 0}, color_, cuv);
    for (size_t i = 0; i < us.size(); ++i) {
        Vector2 p = boundary(us[i]);
        vh.AddVert({p.x, p.y, 0}, color_, MapUV(r, box, p));
    }
    // Each pair of neighbouring stops makes one triangle with the centre: the four stops of the
    // half-filled square make three.
    for (size_t i = 0; i + 1 < us.size(); ++i) {
        int a = centre + 1 + static_cast<int>(i);
        vh.AddTriangle(centre, a, a + 1);
    }
}

// ---------------------------------------------------------------- RawImage

const meta::TypeInfo& RawImage::StaticType() {
    static const auto type = meta::TypeInfo::Make<RawImage, Graphic>("RawImage")
        .Accessor<RawImage>("uvRect", [](RawImage& i) { return i.uvRect(); }, [](RawImage& i, Rect r) { i.SetUVRect(r); })
        .Method("SetNativeSize", &RawImage::SetNativeSize);
    return type;
}

// The image holds a shared pointer, so the texture lives at least as long as it is shown here.
void RawImage::SetTexture(gfx::TexturePtr t) {
    if (texture_ == t) return;
    texture_ = std::move(t);
    SetLayoutDirty();
}

void RawImage::SetUVRect(const Rect& r) {
    if (uvRect_ == r) return;
    uvRect_ = r;
    SetVerticesDirty();
}

void RawImage::SetNativeSize() {
    if (!texture_ || !element()) return;
    // Only the shown part counts: a texture 512 wide with a uvRect width of 0.5 gives 256 units.
    // No pixels per unit apply here.
    Vector2 size{texture_->Width() * uvRect_.width, texture_->Height() * uvRect_.height};
    element()->SetAnchorMax(element()->AnchorMin());
    element()->SetSizeDelta(size);
}

void RawImage::OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>&) {
    // For the lower half of a texture, uvRect 0, 0, 1, 0.5, the lower-left corner gets (0, 1) and
    // the upper-right (1, 0.5).
    Rect r = GetPixelAdjustedRect();
    // uvRect is y up; textures are y down
    Vector2 uv0{uvRect_.x, 1 - uvRect_.y}, uv1{uvRect_.xMax(), 1 - uvRect_.yMax()};
    AddQuad(vh, {r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}, uv0, uv1, color_);
}

}  // namespace engine::gui

namespace engine::meta {
// JSON null is a valid value and clears the sprite. On failure out keeps its former value and the
// result is false.
bool JsonValue<const gfx::Sprite*>::Read(const nlohmann::json& j, const gfx::Sprite*& out, std::string& err) {
    if (j.is_null()) {
        out = nullptr;
        return true;
    }
    if (!j.is_string()) {
        err = "expected a sprite name, got " + std::string(j.type_name());
        return false;
    }
    auto* library = gfx::SpriteLibrary::Active();
    if (!library) {
        err = "no sprite library is loaded for sprite \"" + j.get<std::string>() + "\"";
        return false;
    }
    const gfx::Sprite* s = library->Require(j.get<std::string>(), &err);
    if (!s) return false;
    out = s;
    return true;
}

bool JsonValue<std::vector<const gfx::Sprite*>>::Read(const nlohmann::json& j, std::vector<const gfx::Sprite*>& out,
                                                      std::string& err) {
    if (!j.is_array()) {
        err = "expected a list of sprite names, got " + std::string(j.type_name());
        return false;
    }
    // Gathered in a local list, so one bad name leaves the caller's list as it was. A null entry
    // is kept as a null pointer, which keeps positions in step with the file.
    std::vector<const gfx::Sprite*> list;
    for (size_t i = 0; i < j.size(); ++i) {
        const gfx::Sprite* s = nullptr;
        if (!JsonValue<const gfx::Sprite*>::Read(j[i], s, err)) {
            // The index goes in front of the message, so a failure in the third entry starts with
            // [2].
            err = "[" + std::to_string(i) + "]: " + err;
            return false;
        }
        list.push_back(s);
    }
    out = std::move(list);
    return true;
}
}  // namespace engine::meta
