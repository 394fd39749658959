/*
 * Registers the component types of this widget group through explicit calls in one function. A
 * further widget joins by including its header and adding a Register line.
 */
#include "game/widgets/PoolTextLayoutRegistration.h"

#include "engine/scene/Component.h"
#include "game/widgets/AutoLayoutGroup.h"
#include "game/widgets/ImageText.h"
#include "game/widgets/MyFont.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/TextSet.h"
#include "game/widgets/ScrollViewContentSize.h"
#include "game/widgets/ScrollViewContentTool.h"
#include "game/widgets/TextSpacing.h"
#include "game/widgets/UIImageMirror.h"
#include "game/widgets/VesselRefresh.h"

// Has to run before a scene that names these types is read. VesselNode has no include of its own
// here; its declaration arrives through the other headers.
void RegisterPoolTextLayoutWidgets() {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<VesselNode>();
    ComponentRegistry::Register<VesselRefresh>();
    ComponentRegistry::Register<AutoLayoutGroup>();
    ComponentRegistry::Register<ScrollViewContentSize>();
    ComponentRegistry::Register<ScrollViewContentTool>();
    ComponentRegistry::Register<TextSpacing>();
    ComponentRegistry::Register<UIImageMirror>();
    ComponentRegistry::Register<MyFont>();
    ComponentRegistry::Register<ImageText>();
    ComponentRegistry::Register<TextSet>();
    ComponentRegistry::Register<ProgressUI>();
}
