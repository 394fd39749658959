/*
 * Makes the GUI component classes known to ComponentRegistry, one Register call per concrete type,
 * in a single function.
 */
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Image.h"
#include "engine/gui/InputField.h"
#include "engine/gui/Layout.h"
#include "engine/gui/ScratchSurface.h"
#include "engine/gui/ScrollView.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"

namespace engine::gui {

void RegisterGuiComponents() {
    ComponentRegistry::Register<Image>();
    ComponentRegistry::Register<RawImage>();
    ComponentRegistry::Register<Text>();
    ComponentRegistry::Register<RectMask>();
    ComponentRegistry::Register<CanvasGroup>();
    ComponentRegistry::Register<Canvas>();
    ComponentRegistry::Register<Selectable>();
    ComponentRegistry::Register<Button>();
    ComponentRegistry::Register<Toggle>();
    ComponentRegistry::Register<ToggleGroup>();
    ComponentRegistry::Register<Slider>();
    ComponentRegistry::Register<InputField>();
    ComponentRegistry::Register<InputCaret>();
    ComponentRegistry::Register<ScrollView>();
    ComponentRegistry::Register<LayoutElement>();
    // The bases LayoutGroup and HorizontalOrVerticalLayoutGroup are not registered: they leave
    // SetLayoutHorizontal and SetLayoutVertical pure virtual, so they are abstract and no instance
    // can be made. A new group type needs both methods and its own line here.
    ComponentRegistry::Register<HorizontalLayoutGroup>();
    ComponentRegistry::Register<VerticalLayoutGroup>();
    ComponentRegistry::Register<GridLayoutGroup>();
    ComponentRegistry::Register<ContentSizeFitter>();
    ComponentRegistry::Register<ScratchSurface>();
}

}  // namespace engine::gui
