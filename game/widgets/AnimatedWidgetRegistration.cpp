#include "game/widgets/AnimatedWidgetRegistration.h"

#include "engine/scene/Component.h"
#include "game/widgets/DoShowAndHiden.h"
#include "game/widgets/FrameAni.h"
#include "game/widgets/SimpleRotate.h"
#include "game/widgets/TweenScale.h"

void RegisterAnimatedAndImageWidgets() {
    engine::ComponentRegistry::Register<TweenScale>();
    engine::ComponentRegistry::Register<FrameAni>();
    engine::ComponentRegistry::Register<SimpleRotate>();
    engine::ComponentRegistry::Register<DoShowAndHiden>();
}
