#pragma once
// Shared steps of the element tree, the runner and the loader (not part of the public API).
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "engine/scene/SceneWalk.h"

#include <vector>

namespace engine {

struct SceneInternals {
    // Destruction frees memory only when no engine walk is on the stack (SceneWalk.h).
    using WalkGuard = SceneWalkGuard;
    static void Bury(std::unique_ptr<Element> e);
    static void Bury(std::unique_ptr<Component> c);

    static SceneRoot* RootOf(const Element* e);
    static bool IsLive(const Element* e) { return RootOf(e) != nullptr; }

    // Tree order: parents before children, components in order.
    static void CollectElements(Element* e, std::vector<Element*>& out);
    static void CollectComponents(Element* e, std::vector<Component*>& out);

    static void SetSceneRecursive(Element* e, Scene* scene);
    // After a detached tree became live: Awake for all (tree order), then enable where due.
    static void AwakeTree(Element* e);
    // OnEnable / OnDisable where the enabled-and-active state changed.
    static void RefreshEnabled(Component* c);
    static void RefreshSubtree(Element* e);

    static void Defer(Element* e);
    static void Defer(Component* c);
    static bool IsDestroying(const Element* e);
    static void DestroyNow(Element* e);
    static void DestroyNow(Component* c);

    // Takes the unique_ptr of e out of its parent's children or its scene's roots.
    static std::unique_ptr<Element> Detach(Element* e);

    static void FillCloneMap(CloneMap& map, std::unordered_map<const meta::Object*, meta::Object*> raw) { map.map_ = std::move(raw); }
    static void CallCopyFrom(Component& copy, const Component& source, const CloneMap& map) { copy.CopyFrom(source, map); }

    // Template lookup for the loader (no log line of its own).
    static Element* TemplateQuiet(SceneRoot& root, std::string_view name, std::string& error);
    static SceneLoad LoadQuiet(std::string_view name, SceneRoot* templates);
};

}  // namespace engine
