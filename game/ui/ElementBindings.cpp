#include "game/ui/ElementBindings.h"

#include "engine/base/Log.h"
#include "game/ui/Utils.h"

#include <algorithm>

namespace UIBinding {

using engine::meta::TypeInfo;
using engine::gui::Image;

// ---------------------------------------------------------------- text

const TypeInfo& ViewTextBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewTextBinding, TextBinding>("ViewTextBinding")
                                 .Field("Label", &ViewTextBinding::Label);
    return type;
}

void ViewTextBinding::Awake() {
    OnValidate();
    if (!Label) Label = GetComponent<engine::gui::Text>();
    if (Path.empty()) {
        const std::string where = Utils::GetDisplayHierarchy(element());
        if (Format.find('$') != std::string::npos)
            engine::log::Warning("Path Is Null Only Use For Localize \n{}", where);
        else
            engine::log::Error("Path Is Null And Format({0}) Dont Contain '$' \n{1}", Format, where);
    }
}

void ViewTextBinding::ApplyNewValue(const std::string& newValue) {
    if (Label) Label->SetText(newValue);
}

// ---------------------------------------------------------------- colours

const TypeInfo& ViewColorBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewColorBinding, ColorBinding>("ViewColorBinding")
                                 .Field("Graphic", &ViewColorBinding::Graphic);
    return type;
}

void ViewColorBinding::Awake() {
    OnValidate();
    if (!Graphic) Graphic = GetComponent<engine::gui::Graphic>();
}

void ViewColorBinding::ApplyNewValue(engine::Color newValue) {
    if (Graphic) Graphic->SetColor(newValue);
}

const TypeInfo& ViewIndexActiveColorBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewIndexActiveColorBinding, IndexActiveBinding>("ViewIndexActiveColorBinding")
                                 .Field("Colors", &ViewIndexActiveColorBinding::Colors)
                                 .Field("Graphic", &ViewIndexActiveColorBinding::Graphic);
    return type;
}

void ViewIndexActiveColorBinding::Awake() {
    OnValidate();
    if (!Graphic) Graphic = GetComponent<engine::gui::Graphic>();
}

void ViewIndexActiveColorBinding::ApplyNewValue(int index) {
    if (!Graphic || Colors.empty()) return;
    const int last = static_cast<int>(Colors.size()) - 1;
    Graphic->SetColor(Colors[static_cast<size_t>(std::clamp(index, 0, last))]);
}

// ---------------------------------------------------------------- images

void SetNativeSize(Image* image, engine::Vector2 scale) {
    if (!image || !image->sprite()) return;
    image->SetNativeSize();
    engine::Element* e = image->element();
    engine::Vector2 size = image->sprite()->PixelSize() / image->pixelsPerUnit();
    e->SetAnchorMax(e->AnchorMin());
    e->SetSizeDelta({size.x * scale.x, size.y * scale.y});
    image->SetVerticesDirty();
}

const TypeInfo& ViewIndexActiveImageBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewIndexActiveImageBinding, IndexActiveBinding>("ViewIndexActiveImageBinding")
                                 .Field("Image", &ViewIndexActiveImageBinding::Image)
                                 .Field("Sprites", &ViewIndexActiveImageBinding::Sprites)
                                 .Field("MakePixelPerfect", &ViewIndexActiveImageBinding::MakePixelPerfect)
                                 .Field("Scale", &ViewIndexActiveImageBinding::Scale);
    return type;
}

void ViewIndexActiveImageBinding::Awake() {
    OnValidate();
    if (!Image) Image = GetComponent<engine::gui::Image>();
}

void ViewIndexActiveImageBinding::ApplyNewValue(int index) {
    if (!Image || index < 0 || index >= static_cast<int>(Sprites.size())) return;
    const engine::gfx::Sprite* s = Sprites[static_cast<size_t>(index)];
    if (!s) return;
    Image->SetSprite(s);
    if (MakePixelPerfect && Image->type() == engine::gui::Image::ImageType::Simple) SetNativeSize(Image, Scale);
}

const TypeInfo& ViewActiveImageBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewActiveImageBinding, BooleanBinding>("ViewActiveImageBinding")
                                 .Field("ActivePath", &ViewActiveImageBinding::ActivePath)
                                 .Field("ActiveScale", &ViewActiveImageBinding::ActiveScale)
                                 .Field("DeactivePath", &ViewActiveImageBinding::DeactivePath)
                                 .Field("DeactiveScale", &ViewActiveImageBinding::DeactiveScale)
                                 .Field("Image", &ViewActiveImageBinding::Image)
                                 .Field("MakePixelPerfect", &ViewActiveImageBinding::MakePixelPerfect);
    return type;
}

void ViewActiveImageBinding::Awake() {
    OnValidate();
    if (!Image) Image = GetComponent<engine::gui::Image>();
}

void ViewActiveImageBinding::ApplyNewValue(bool newValue) {
    if (!Image) return;
    const engine::gfx::Sprite* s = newValue ? ActivePath : DeactivePath;
    const engine::Vector2 scale = newValue ? ActiveScale : DeactiveScale;
    if (s) Image->SetSprite(s);
    if (MakePixelPerfect && Image->type() == engine::gui::Image::ImageType::Simple) SetNativeSize(Image, scale);
}

std::function<const engine::gfx::Sprite*(const std::string&)> ViewImageBinding::SpriteLoader;

const TypeInfo& ViewImageBinding::StaticType() {
    static const auto type = TypeInfo::Make<ViewImageBinding, StringBinding>("ViewImageBinding")
                                 .Field("CustomSize", &ViewImageBinding::CustomSize)
                                 .Field("Image", &ViewImageBinding::Image)
                                 .Field("MakePixelPerfect", &ViewImageBinding::MakePixelPerfect)
                                 .Field("Scale", &ViewImageBinding::Scale)
                                 .Field("UseCustomSize", &ViewImageBinding::UseCustomSize);
    return type;
}

void ViewImageBinding::Awake() {
    OnValidate();
    if (!Image) Image = GetComponent<engine::gui::Image>();
}

void ViewImageBinding::Resize() {
    if (!Image) return;
    if (MakePixelPerfect) {
        if (Image->type() == engine::gui::Image::ImageType::Simple) SetNativeSize(Image, Scale);
    } else if (UseCustomSize) {
        Image->element()->SetSizeDelta({CustomSize.x * Scale.x, CustomSize.y * Scale.y});
        Image->SetVerticesDirty();
    }
}

void ViewImageBinding::ApplyNewValue(const std::optional<std::string>& newValue) {
    if (!Image || !newValue || newValue->empty() || !SpriteLoader) return;
    const engine::gfx::Sprite* s = SpriteLoader(*newValue);
    if (!s) return;
    Image->SetSprite(s);
    Resize();
}

void ViewImageBinding::UpdateScale(float scale) {
    Scale = {scale, scale};
    Resize();
}

// ---------------------------------------------------------------- progress

const TypeInfo& FillAmountProgressBar::StaticType() {
    static const auto type = TypeInfo::Make<FillAmountProgressBar, AbstractProgressBar>("FillAmountProgressBar")
                                 .Field("Image", &FillAmountProgressBar::Image);
    return type;
}

void FillAmountProgressBar::OnValidate() {
    if (!Image) Image = GetComponent<engine::gui::Image>();
    if (Image && Image->type() != engine::gui::Image::ImageType::Filled) Image = nullptr;
}

void FillAmountProgressBar::Awake() { OnValidate(); }

void FillAmountProgressBar::SetValue(float value) {
    _value = std::clamp(value, 0.0f, 1.0f);
    if (Image && Image->type() == engine::gui::Image::ImageType::Filled) Image->SetFillAmount(_value);
}

}  // namespace UIBinding
