/*
 * Asks the scene's owner, on Awake, to keep this element across scene changes; without a scene or
 * owner nothing happens.
 */
#include "game/widgets/DontDestory.h"

#include "engine/scene/SceneRoot.h"

const engine::meta::TypeInfo& DontDestory::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<DontDestory, engine::Component>("DontDestory");
    return type;
}

void DontDestory::Awake() {
    engine::Scene* scene = element()->GetScene();
    if (scene && scene->Owner()) scene->Owner()->DontDestroyOnLoad(element());
}
