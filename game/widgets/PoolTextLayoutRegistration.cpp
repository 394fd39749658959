#include "game/widgets/PoolTextLayoutRegistration.h"

#include "engine/scene/Component.h"
#include "game/widgets/VesselRefresh.h"

void RegisterPoolTextLayoutWidgets() {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<VesselNode>();
    ComponentRegistry::Register<VesselRefresh>();
}
