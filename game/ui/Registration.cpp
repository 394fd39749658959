#include "engine/scene/Component.h"
#include "game/ui/Bindings.h"
#include "game/ui/ViewItemCollectionBinding.h"

namespace UIBinding {

void RegisterBindingComponents() {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<RootModelView>();
    ComponentRegistry::Register<ItemModelView>();
    ComponentRegistry::Register<ActiveBinding>();
    ComponentRegistry::Register<PositionBinding>();
    ComponentRegistry::Register<ProgressBarBinding>();
    ComponentRegistry::Register<ViewItemCollectionBinding>();
}

}  // namespace UIBinding
