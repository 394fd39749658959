/*
 * Registers thirteen component types with the engine's registry in one call. The calls are
 * independent: none uses another's result, so their order carries no meaning in this function. Run
 * it before loading a scene that names one of these types.
 */
#include "game/widgets/AnimatedWidgetRegistration.h"

#include "engine/scene/Component.h"
#include "game/widgets/Data_CameraSize.h"
#include "game/widgets/DoShowAndHiden.h"
#include "game/widgets/DontDestory.h"
#include "game/widgets/FigureCamera.h"
#include "game/widgets/FrameAni.h"
#include "game/widgets/ImageSelect.h"
#include "game/widgets/ImageSetNative.h"
#include "game/widgets/LoadBGCtrl.h"
#include "game/widgets/RenderTex.h"
#include "game/widgets/RenderTexView.h"
#include "game/widgets/SimpleRotate.h"
#include "game/widgets/TweenScale.h"
#include "game/widgets/WidgetGallery.h"

void RegisterAnimatedAndImageWidgets() {
    // Register is a template over the component class, so a new widget needs both its header
    // included above and a line of its own here.
    engine::ComponentRegistry::Register<TweenScale>();
    engine::ComponentRegistry::Register<FrameAni>();
    engine::ComponentRegistry::Register<SimpleRotate>();
    engine::ComponentRegistry::Register<DoShowAndHiden>();
    engine::ComponentRegistry::Register<ImageSelect>();
    engine::ComponentRegistry::Register<ImageSetNative>();
    engine::ComponentRegistry::Register<LoadBGCtrl>();
    engine::ComponentRegistry::Register<DontDestory>();
    engine::ComponentRegistry::Register<Data_CameraSize>();
    engine::ComponentRegistry::Register<FigureCamera>();
    engine::ComponentRegistry::Register<RenderTex>();
    engine::ComponentRegistry::Register<RenderTexView>();
    engine::ComponentRegistry::Register<WidgetGallery>();
}
