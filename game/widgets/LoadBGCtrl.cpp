/*
 * Chooses the loading background once, in Awake. The build target sets the starting value of the
 * static RunningPlatform, and Awake reads it, so changing it later affects only components whose
 * Awake has yet to run.
 */
#include "game/widgets/LoadBGCtrl.h"

#include "engine/gui/Image.h"

#if defined(__ANDROID__)
LoadBGCtrl::Platform LoadBGCtrl::RunningPlatform = LoadBGCtrl::Platform::Android;
#elif defined(__APPLE__) && defined(TARGET_OS_IPHONE)
LoadBGCtrl::Platform LoadBGCtrl::RunningPlatform = LoadBGCtrl::Platform::IPhone;
#else
LoadBGCtrl::Platform LoadBGCtrl::RunningPlatform = LoadBGCtrl::Platform::Other;
#endif

const engine::meta::TypeInfo& LoadBGCtrl::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<LoadBGCtrl, engine::Component>("LoadBGCtrl")
        .Field("BGAndroid", &LoadBGCtrl::BGAndroid)
        .Field("BGiOS", &LoadBGCtrl::BGiOS)
        .Field("BG", &LoadBGCtrl::BG);
    return type;
}

void LoadBGCtrl::Awake() {
    // With no image to fill, the platform does not matter.
    if (!BG) return;
    if (RunningPlatform == Platform::Android) BG->SetSprite(BGAndroid);
    else if (RunningPlatform == Platform::IPhone) BG->SetSprite(BGiOS);
}
