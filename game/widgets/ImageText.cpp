/*
 * Writes a string as a row of images, one per character, with sprites taken from a MyFont.
 * DrawText returns the old glyphs to a pool, then takes and sizes new ones in a first pass and
 * positions them in a second, because centring needs the total width. SetText redraws once the
 * widget is awake; after changing a field such as FontSize or Space directly, call DrawText.
 */
#include "game/widgets/ImageText.h"

#include "engine/base/Utf8.h"

using engine::Element;
using engine::Vector2;
using engine::meta::TypeInfo;

const TypeInfo& ImageText::ItemVessel::StaticType() {
    static const auto type = TypeInfo::Make<ItemVessel, VesselBase>("ItemVessel")
        .Field("SizeX", &ItemVessel::SizeX)
        .Field("RectSize", &ItemVessel::RectSize);
    return type;
}

void ImageText::ItemVessel::SetValue(Element* templ) {
    VesselBase::SetValue(templ);
    // Looked up after the base call, because element is read here and SetSize later needs the
    // image.
    Tex = element ? element->GetComponent<engine::gui::Image>() : nullptr;
}

void ImageText::ItemVessel::SetSize(float size) {
    SizeX = size;
    const engine::gfx::Sprite* sprite = Tex ? Tex->sprite() : nullptr;
    // The height is fixed and the width follows the sprite: 30 x 40 at size 20 becomes 15 x 20.
    // With no sprite the glyph is a square.
    const float aspect = sprite && sprite->height > 0 ? static_cast<float>(sprite->width) / static_cast<float>(sprite->height) : 1.0f;
    RectSize = {aspect * size, size};
    if (element) {
        element->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        element->SetSizeDelta(RectSize);
    }
}

const TypeInfo& ImageText::StaticType() {
    static const auto type = TypeInfo::Make<ImageText, engine::Component>("ImageText")
        .Field("targetParent", &ImageText::targetParent)
        .Field("RayTarget", &ImageText::RayTarget)
        .Field("mFront", &ImageText::mFront)
        .Field("TextAnchor", &ImageText::TextAnchor)
        .Field("FontSize", &ImageText::FontSize)
        .Field("Space", &ImageText::Space)
        .Field("Offset", &ImageText::Offset)
        .Field("MaxLength", &ImageText::MaxLength)
        .Field("m_text", &ImageText::m_text, engine::meta::Access::NonPublic)
        .Accessor<ImageText>("text", &ImageText::text, &ImageText::SetText)
        .Method("DrawText", &ImageText::DrawText);
    return type;
}

void ImageText::Awake() {
    if (!m_text.empty()) DrawText();
}

void ImageText::SetText(const std::string& value) {
    m_text = value;
    // A scene file sets the text before the widget is live; Awake draws it then.
    if (IsAwake()) DrawText();
}

MyFont* ImageText::GetMyFront() {
    // Looked up on first need and then kept, so a later change of mFront does not replace a font
    // already found.
    if (!myFront && mFront) myFront = MyFont::GetInstance(mFront);
    return myFront;
}

VesselPool<ImageText::ItemVessel>& ImageText::Pool() {
    if (!m_Pool) {
        Element* glyph = Element::Create("Fornt", TargetParent());  // sic: the glyph row's name
        glyph->AddComponent<engine::gui::Image>();
        // The pivot is the middle of the left edge, so the x positions set in DrawText are the
        // glyphs' left edges.
        glyph->SetPivot({0, 0.5f});
        m_Pool = std::make_unique<VesselPool<ItemVessel>>(glyph, true);
    }
    return *m_Pool;
}

Vector2 ImageText::AddRange(const std::vector<Vector2>& data, int32_t StartIndex, int32_t EndIndex) {
    Vector2 sum;
    // Both ends are inclusive. The first glyph asks for 0 to -1, which passes this test, skips the
    // loop and gives zero.
    if (StartIndex < 0 || EndIndex >= static_cast<int32_t>(data.size())) return sum;
    for (int32_t i = StartIndex; i <= EndIndex; ++i) sum = sum + data[static_cast<size_t>(i)];
    return sum;
}

void ImageText::DrawText() {
    VesselPool<ItemVessel>& pool = Pool();
    pool.Clear();
    if (m_text.empty()) return;
    MyFont* font = GetMyFront();
    // Decoding first makes MaxLength count characters, not UTF-8 bytes.
    const std::u32string chars = engine::utf8::Decode(m_text);

    std::vector<ItemVessel*> glyphs;
    std::vector<Vector2> widths;  // (w_i, 0)
    float total = 0;
    for (size_t i = 0; i < chars.size() && static_cast<int32_t>(i) < MaxLength; ++i) {
        ItemVessel* row = pool.GetAItem();
        if (row->Tex) {
            // The sprite must be set before SetSize, which reads its proportions.
            row->Tex->SetSprite(font ? font->GetTex(chars[i]) : MyFont::DefualtSprite());
            row->Tex->SetRaycastTarget(RayTarget);
        }
        row->SetSize(static_cast<float>(FontSize));
        row->InitVessel(TargetParent());
        // Pooled rows may come back in any order; moving each to the end makes sibling order
        // follow the text.
        row->element->SetAsLastSibling();
        glyphs.push_back(row);
        widths.push_back({row->RectSize.x, 0});
        total += row->RectSize.x;
    }

    const int32_t n = static_cast<int32_t>(glyphs.size());
    for (int32_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        Vector2 pos;
        switch (TextAnchor) {
        case Anchor::Left:
        case Anchor::Center:
            // Widths 10, 20 and 30 with Space.x 2 and no offset start at 0, 12 and 34. Centring
            // subtracts half of 4 + 60, giving -32, -20 and 2, so the row runs from -32 to 32.
            pos = {Offset.x + fi * Space.x + AddRange(widths, 0, i - 1).x, Offset.y + fi * Space.y};
            if (TextAnchor == Anchor::Center) {
                pos.x -= (static_cast<float>(n - 1) * Space.x + total) * 0.5f;
                pos.y -= static_cast<float>(n - 1) * Space.y * 0.5f;
            }
            break;
        case Anchor::Right: {
            const float after = static_cast<float>(n - 1 - i);
            // Measured back from the right end: the same widths start at -64, -52 and -30, and the
            // last glyph ends exactly at Offset.x.
            pos = {Offset.x - AddRange(widths, i, n - 1).x - after * Space.x, Offset.y - after * Space.y};
            break;
        }
        }
        glyphs[static_cast<size_t>(i)]->element->SetLocalPosition({pos.x, pos.y, 0});
        glyphs[static_cast<size_t>(i)]->Active();
    }
}
