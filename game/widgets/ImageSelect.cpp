/*
 * Shows one sprite of a list on an image, chosen by index. SetValue does the work: it stores and
 * limits the index, finds the image through Img and swaps the sprite, resizing the image if
 * PerfectSprite is set. Start only settles which image is used.
 */
#include "game/widgets/ImageSelect.h"

#include "engine/gui/Image.h"

using engine::meta::TypeInfo;

const TypeInfo& ImageSelect::StaticType() {
    static const auto type = TypeInfo::Make<ImageSelect, engine::Component>("ImageSelect")
        .Field("Sprites", &ImageSelect::Sprites)
        .Field("Target", &ImageSelect::Target)
        .Field("StartSprite", &ImageSelect::StartSprite)
        .Field("PerfectSprite", &ImageSelect::PerfectSprite)
        .Field("CurrIndex", &ImageSelect::CurrIndex)
        .Accessor<ImageSelect>("Value", [](ImageSelect& s) { return s.Value(); }, [](ImageSelect& s, int32_t v) { s.SetValue(v); })
        .Accessor<ImageSelect>("Perfect", [](ImageSelect& s) { return s.Perfect(); }, [](ImageSelect& s, bool p) { s.SetPerfect(p); });
    return type;
}

engine::gui::Image* ImageSelect::Img() {
    // Page code may pick a sprite before the start step has found the own image.
    if (!Target && element()) Target = element()->GetComponent<engine::gui::Image>();
    return Target;
}

void ImageSelect::SetValue(int32_t v) {
    CurrIndex = v;
    if (Sprites.empty()) return;
    const auto count = static_cast<int32_t>(Sprites.size());
    // With three sprites, 7 becomes 2 and -4 becomes 0. An empty list returned earlier, so count
    // is at least 1 and the result is a valid index.
    if (CurrIndex >= count) CurrIndex = count - 1;
    if (CurrIndex < 0) CurrIndex = 0;
    engine::gui::Image* img = Img();
    if (!img) return;
    img->SetSprite(Sprites[static_cast<size_t>(CurrIndex)]);
    if (PerfectSprite) img->SetNativeSize();
}

void ImageSelect::SetPerfect(bool p) {
    PerfectSprite = p;
    // Img() fills Target when it can, so Target is set once the test passes.
    if (p && Img()) Target->SetNativeSize();
}

void ImageSelect::Start() { Img(); }
