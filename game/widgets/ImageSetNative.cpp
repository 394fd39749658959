/*
 * Resizes an image to its sprite's native size on each activation; Awake falls back to the
 * element's own image when no target is set.
 */
#include "game/widgets/ImageSetNative.h"

#include "engine/gui/Image.h"

const engine::meta::TypeInfo& ImageSetNative::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<ImageSetNative, engine::Component>("ImageSetNative")
        .Field("Target", &ImageSetNative::Target);
    return type;
}

void ImageSetNative::Awake() {
    if (!Target) Target = GetComponent<engine::gui::Image>();
}

void ImageSetNative::OnEnable() {
    if (Target && !Target->IsDestroyed()) Target->SetNativeSize();
}
