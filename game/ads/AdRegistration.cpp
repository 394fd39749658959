/*
 * Registers AdMgr, the document's one ad component, with the engine's component registry.
 */
#include "game/ads/AdRegistration.h"

#include "engine/scene/Component.h"
#include "game/ads/AdMgr.h"

void RegisterAdComponents() { engine::ComponentRegistry::Register<AdMgr>(); }
