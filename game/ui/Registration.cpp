/*
 * Registers the concrete binding and model view components with the engine's ComponentRegistry, in
 * a single function that takes no input and keeps no state of its own.
 */
#include "engine/scene/Component.h"
#include "game/ui/Bindings.h"
#include "game/ui/ElementBindings.h"
#include "game/ui/ViewItemCollectionBinding.h"

namespace UIBinding {

// The list is written by hand, so a new component type needs its own line here to be registered by
// this call. Shared bases such as ModelView are not listed; RootModelView and ItemModelView are
// registered in its place.
void RegisterBindingComponents() {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<RootModelView>();
    ComponentRegistry::Register<ItemModelView>();
    ComponentRegistry::Register<ActiveBinding>();
    ComponentRegistry::Register<PositionBinding>();
    ComponentRegistry::Register<ProgressBarBinding>();
    ComponentRegistry::Register<ViewItemCollectionBinding>();
    ComponentRegistry::Register<ViewTextBinding>();
    ComponentRegistry::Register<ViewInputBinding>();
    ComponentRegistry::Register<ViewImageBinding>();
    ComponentRegistry::Register<ViewActiveImageBinding>();
    ComponentRegistry::Register<ViewInteractableBinding>();
    ComponentRegistry::Register<ViewToggleBinding>();
    ComponentRegistry::Register<ViewColorBinding>();
    ComponentRegistry::Register<ViewIndexActiveColorBinding>();
    ComponentRegistry::Register<ViewIndexActiveImageBinding>();
    ComponentRegistry::Register<ViewSliderBinding>();
    ComponentRegistry::Register<ViewOnClickBinding>();
    ComponentRegistry::Register<ViewOnClickParamsBinding>();
    ComponentRegistry::Register<FillAmountProgressBar>();
}

}  // namespace UIBinding
