#pragma once
// Scenes and the runner of the component life cycle.
//
//   engine::App app;
//   engine::SceneRoot scenes(app);            // hooks the life cycle into app's phases
//   auto* page = engine::Element::Create("Page");            // into scenes.ActiveScene()
//   std::string err = scenes.LoadSceneImmediate("Main");     // content/scenes/Main.json
//   scenes.DontDestroyOnLoad(managers);       // survives later scene loads
//   app.Step(1.0 / 60);
//
// A Scene owns its top elements. The SceneRoot holds the active scene and the persistent scene
// (DontDestroyOnLoad), the list of enabled components it drives, the deferred destructions and
// the cache of templates loaded from files. There is one SceneRoot per App; Current() is the most
// recently created one that is alive. Destroying the SceneRoot destroys every element it holds
// (OnDisable/OnDestroy run), so declare it after the App it hooks into.
#include "engine/base/App.h"
#include "engine/scene/Element.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneRoot;

class Scene {
public:
    explicit Scene(std::string name, SceneRoot* owner = nullptr);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    SceneRoot* Owner() const { return owner_; }

    // Top elements in order.
    std::vector<Element*> Roots() const;
    size_t RootCount() const { return roots_.size(); }
    // Takes a detached tree as the last top element; its components get Awake (and OnEnable where
    // active) when this scene belongs to a SceneRoot.
    Element* AddRoot(std::unique_ptr<Element> root);
    // "Page/child/AnswerBtn_1": the first segment names a top element.
    Element* Find(std::string_view path) const;

    // Destroys every top element at once.
    void Clear();

private:
    friend class Element;
    friend class SceneRoot;
    friend struct SceneInternals;

    std::string name_;
    SceneRoot* owner_;
    std::vector<std::unique_ptr<Element>> roots_;
};

class SceneRoot : public App::Service {
public:
    // Either a local after the App (`SceneRoot scenes(app);`) or the App's own service
    // (`SceneRoot::Of(app)`, created on first use, destroyed with the App).
    explicit SceneRoot(App& app);
    static SceneRoot& Of(App& app) { return app.Get<SceneRoot>(); }
    ~SceneRoot() override;
    SceneRoot(const SceneRoot&) = delete;
    SceneRoot& operator=(const SceneRoot&) = delete;

    static SceneRoot* Current();
    App& GetApp() const { return app_; }

    Scene& ActiveScene() { return *active_; }
    Scene& PersistentScene() { return *persistent_; }
    // Moves the top element of e's tree into the persistent scene.
    void DontDestroyOnLoad(Element* e);

    // Loads content/scenes/<name>.json (see SceneFile.h). On success the new scene replaces the
    // active one in this frame's EndOfFrame phase (the old scene's elements are destroyed, then
    // the new ones get Awake/OnEnable); returns "" then, or the error message (nothing changes).
    std::string LoadScene(std::string_view name);
    // The same, swapping at once: only where no component of the old scene is running.
    std::string LoadSceneImmediate(std::string_view name);
    // Replaces the active scene by an empty one (at once).
    void UnloadActiveScene();

    // A template loaded from content/scenes/<name>.json once and kept (detached, not live) for
    // Instantiate; null with the message in *error on failure.
    Element* Template(std::string_view name, std::string* error = nullptr);
    void ClearTemplates();

    // The phase steps the hooks run; tests without an App loop may call them by hand.
    void StartPass();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void RunEndOfFrame();

    // Number of components currently enabled and driven.
    size_t EnabledCount() const;

private:
    friend class Element;
    friend class Component;
    friend struct SceneInternals;

    App& app_;
    std::vector<int> hooks_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Element> pendingRoot_;  // LoadScene: swapped in at EndOfFrame
    std::string pendingName_;
    std::vector<std::string> loadingTemplates_;
    std::vector<std::unique_ptr<Element>> templates_;
    std::vector<std::string> templateNames_;
    std::vector<Component*> running_;   // enabled components, null where one left
    size_t runningLive_ = 0;
    std::vector<Element*> pendingElements_;
    std::vector<Component*> pendingComponents_;
    SceneRoot* previous_ = nullptr;
};

}  // namespace engine
