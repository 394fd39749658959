#pragma once
// Walking the element tree while the code it calls may destroy elements.
//
// DestroyImmediate takes an element out of the tree at once, but its memory (and that of its
// components) is freed only when no walk is open. Code that walks elements and calls into
// components on the way (input dispatch, activating elements during a search, callbacks on every
// row of a list) holds a SceneWalkGuard for the walk; the pointers it collected stay valid until
// the outermost guard closes, and IsDestroyed() tells which of them were destroyed meanwhile.
//
//   engine::SceneWalkGuard walk;
//   for (engine::Element* e : collected) {
//       if (e->IsDestroyed()) continue;   // destroyed by an earlier callback: skip it
//       e->SetActive(true);               // may run OnEnable code that destroys anything
//   }
//   // memory of what was destroyed is freed here, when the last guard closes
//
// Guards nest; they are meant for the main thread, like the tree itself.
namespace engine {

class SceneWalkGuard {
public:
    SceneWalkGuard();
    ~SceneWalkGuard();
    SceneWalkGuard(const SceneWalkGuard&) = delete;
    SceneWalkGuard& operator=(const SceneWalkGuard&) = delete;
};

}  // namespace engine
