#pragma once
// Components: the behaviour and the looks of an element (see Element.h for the tree).
//
//   class Spinner : public engine::Component {
//   public:
//       static const engine::meta::TypeInfo& StaticType();
//       const engine::meta::TypeInfo& Type() const override { return StaticType(); }
//       float speed = 90;
//   protected:
//       void Update() override { element()->SetRotation(element()->Rotation() + speed * dt); }
//   };
//   // table: TypeInfo::Make<Spinner, engine::Component>("Spinner").Field("speed", &Spinner::speed)
//   engine::ComponentRegistry::Register<Spinner>();   // makes it known to scene files by name
//   auto* s = element->AddComponent<Spinner>();
//
// Life cycle, as called by the engine:
//   Awake       once, when the component joins a live tree: at AddComponent on a live element, or
//               when a loaded scene / an Instantiate copy is attached (then after every field and
//               reference of the whole new tree is set; all Awakes of that tree run, in tree order,
//               before any OnEnable). Awake runs also when the element is inactive.
//   OnEnable    when the component becomes enabled while its element is active in the hierarchy
//               (after Awake; again after every OnDisable that is followed by re-enabling).
//   Start       once, before the component's first FixedUpdate or Update: at the start of the next
//               fixed step or Update phase after its first OnEnable. A component enabled during a
//               frame's Update gets Start (and its first Update) in the next frame.
//   FixedUpdate in each fixed step of the frame (0.02 s of scaled time each; 0 or more per frame).
//   Update      once per frame, in the App's Update phase.
//   LateUpdate  once per frame, in the App's LateUpdate phase.
//   OnDisable   when it stops being enabled-and-active (SetEnabled(false), the element or an
//               ancestor deactivated, or just before OnDestroy).
//   OnDestroy   once, when it or its element is destroyed (only for components that had Awake).
// Frame order (App phases): Input → fixed steps [Start pass, FixedUpdate] → Routines → Timers →
// Tweens → Update phase [Start pass, Update] → LateUpdate → Http → Dispatch → Render →
// EndOfFrame [deferred Destroy, scene swap].
// Within one phase components are called in the order they were (last) enabled. Only components
// that are enabled, on an element active in the hierarchy, and started get Fixed/Update/LateUpdate.
// A component enabled during a phase is not called in that same phase.
//
// A component added to an inactive element is created (Awake runs) but is not enabled (no OnEnable,
// no Start, no updates) until its element becomes active in the hierarchy. Components in a
// detached tree (a template loaded from a file, or a tree built with Element::CreateDetached) get
// no call at all until the tree is attached to a live parent or scene.
//
// Routines, timers and tweens started with a component or an element as their owner token
// (engine/base/Services.h) are stopped when it is destroyed; a component's routines also stop when
// its element leaves the active hierarchy (not when only the component is disabled).
//
// Destruction: Destroy(x) takes effect in the EndOfFrame phase; DestroyImmediate(x) at once (the
// element leaves its parent's children at once; memory is released when no engine walk is running).
// For a destroyed subtree, OnDisable runs for every enabled component in tree order (parent first),
// then OnDestroy for every component in the same order.
//
// Instantiate copies every component with its member table (see Element.h); a component with state
// that is not in its table overrides CopyFrom to copy it.
#include "engine/base/Meta.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Element;
class SceneRoot;
class CloneMap;

class Component : public meta::Object {
public:
    Component();
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Table "Component": read/write accessor "enabled".
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    // The element this component sits on (never null once added).
    Element* element() const { return element_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on an element active in the hierarchy, in a live tree, and not destroyed.
    bool IsActiveAndEnabled() const;
    bool IsAwake() const { return awake_; }
    bool IsStarted() const { return started_; }
    bool IsDestroyed() const { return destroyed_; }

    // Shortcuts to the element's lookups (defined in Element.h).
    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Instantiate: called on the copy after the member table values were copied (object members
    // remapped into the copy), before the copy's Awake. `source` is the original.
    virtual void CopyFrom(const Component& source, const CloneMap& map) { (void)source; (void)map; }

    // Engine steps around Awake / OnDestroy for helper bases (SingletonComponent); not for games.
    virtual void OnAttachEngine() {}
    virtual void OnDetachEngine() {}

private:
    friend class Element;
    friend class SceneRoot;
    friend struct SceneInternals;

    Element* element_ = nullptr;
    bool enabled_ = true;
    bool awake_ = false;
    bool enabledCalled_ = false;  // between OnEnable and OnDisable
    bool started_ = false;
    bool destroyed_ = false;
    bool pendingDestroy_ = false;
    int64_t runSlot_ = -1;  // position in the runner's list while enabled
};

// The static accessor of a manager or page: the last live instance of T.
//   class SoundManager : public engine::SingletonComponent<SoundManager> { ... };
//   SoundManager::Instance()->Play(...);
// Registered just before Awake, cleared just after OnDestroy (only when it is still the one).
template <class T>
class Singleton {
public:
    static T* Instance() { return instance_; }
    static void Set(T* value) { instance_ = value; }
    static void Clear(T* value) {
        if (instance_ == value) instance_ = nullptr;
    }

private:
    static inline T* instance_ = nullptr;
};

template <class T, class Base = Component>
class SingletonComponent : public Base {
public:
    static T* Instance() { return Singleton<T>::Instance(); }

protected:
    void OnAttachEngine() override {
        Base::OnAttachEngine();
        Singleton<T>::Set(dynamic_cast<T*>(this));
    }
    void OnDetachEngine() override {
        Singleton<T>::Clear(dynamic_cast<T*>(this));
        Base::OnDetachEngine();
    }
};

// Component types known by name (scene files) and by table (Instantiate).
// Register<T>() needs a default-constructible T with a StaticType(); registering again is harmless.
// AddComponent<T>() registers T by itself, so Instantiate can copy any component added in code.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    struct Entry {
        std::string name;
        const meta::TypeInfo* type = nullptr;
        Factory create;
    };

    template <class T>
    static void Register() {
        static_assert(std::is_base_of_v<Component, T>, "only components can be registered");
        Add(&T::StaticType(), [] { return std::unique_ptr<Component>(new T()); });
    }
    static const Entry* Find(std::string_view name);
    static const Entry* Find(const meta::TypeInfo& type);
    static std::vector<std::string> Names();

private:
    static void Add(const meta::TypeInfo* type, Factory create);
};

}  // namespace engine

#include "engine/scene/Element.h"
