/*
 * Runs the life cycle of scene trees, from Awake through the frame callbacks to OnDestroy.
 * Attaching a tree runs AwakeTree, then RefreshEnabled puts each component that should run into
 * the root's running_ list, which the App hooks walk by index. Deferred destroys queue up until
 * the end-of-frame hook, which carries them out and then swaps in a scene waiting from LoadScene.
 * Destroyed objects move to dead lists shared by all roots and are freed when the outermost walk
 * guard closes, so a walk can still read the flags of something destroyed under it.
 */
#include "engine/scene/SceneRoot.h"

#include "engine/base/Log.h"
#include "engine/base/Services.h"
#include "engine/scene/Internals.h"
#include "engine/scene/SceneFile.h"

#include <algorithm>

namespace engine {
namespace {
SceneRoot* g_current = nullptr;

// Number of walk guards open at this moment, over all roots. Above zero, some loop may still hold
// raw pointers, so the dead lists must not be freed and running_ must not be squeezed.
int g_walkDepth = 0;
std::vector<std::unique_ptr<Element>> g_deadElements;
std::vector<std::unique_ptr<Component>> g_deadComponents;

void FreeDead() {
    // Freeing may run destructors that destroy more; loop until nothing is left.
    while (!g_deadElements.empty() || !g_deadComponents.empty()) {
        // The lists are emptied into locals first because a destructor run below may call Bury,
        // which would otherwise push into the vector being cleared. Such late arrivals are picked
        // up by the next turn of the loop.
        auto elements = std::move(g_deadElements);
        auto components = std::move(g_deadComponents);
        g_deadElements.clear();
        g_deadComponents.clear();
        components.clear();
        elements.clear();
    }
}
}  // namespace

// ---------------------------------------------------------------- internals

SceneWalkGuard::SceneWalkGuard() { ++g_walkDepth; }
SceneWalkGuard::~SceneWalkGuard() {
    if (--g_walkDepth == 0) {
        // The depth is held at 1 while freeing, so a guard opened by a destructor goes to 2 and
        // back to 1 and does not start a second FreeDead inside this one.
        ++g_walkDepth;
        FreeDead();
        --g_walkDepth;
    }
}

void SceneInternals::Bury(std::unique_ptr<Element> e) { g_deadElements.push_back(std::move(e)); }
void SceneInternals::Bury(std::unique_ptr<Component> c) { g_deadComponents.push_back(std::move(c)); }

SceneRoot* SceneInternals::RootOf(const Element* e) {
    if (!e || !e->scene_) return nullptr;
    return e->scene_->owner_;
}

// Lists e and its whole subtree, parents before children. Unlike CollectComponents it does not
// skip destroyed elements.
void SceneInternals::CollectElements(Element* e, std::vector<Element*>& out) {
    out.push_back(e);
    for (auto& c : e->children_) CollectElements(c.get(), out);
}

// Takes a snapshot, parents before children, leaving out destroyed components and destroyed child
// subtrees. Callers loop over the copy because callbacks may add or remove children and
// components; they must recheck destroyed_ before each use.
void SceneInternals::CollectComponents(Element* e, std::vector<Component*>& out) {
    for (auto& c : e->components_)
        if (!c->destroyed_) out.push_back(c.get());
    for (auto& child : e->children_)
        if (!child->destroyed_) CollectComponents(child.get(), out);
}

void SceneInternals::SetSceneRecursive(Element* e, Scene* scene) {
    e->scene_ = scene;
    for (auto& c : e->children_) SetSceneRecursive(c.get(), scene);
}

void SceneInternals::AwakeTree(Element* e) {
    WalkGuard guard;
    std::vector<Component*> list;
    CollectComponents(e, list);
    for (Component* c : list) {
        // Tested again for each entry, since the Awake of an earlier one may have destroyed or
        // already awakened this component.
        if (c->awake_ || c->destroyed_ || !c->element_ || c->element_->destroying_) continue;
        if (!IsLive(c->element_)) continue;
        c->OnAttachEngine();
        // Set before Awake so that a nested AwakeTree over the same tree, started from inside
        // Awake, does not call it twice.
        c->awake_ = true;
        c->Awake();
    }
    // A second loop, so that every Awake due in this tree has run before its first OnEnable from
    // here; OnEnable can then rely on what other components set up in Awake.
    for (Component* c : list)
        if (!c->destroyed_) RefreshEnabled(c);
}

namespace {
// True when the component is awake, switched on itself, and its element and all ancestors are
// active and not destroyed. One inactive grandparent is enough to turn it off.
bool ShouldBeEnabled(const Component* c) {
    if (!c->IsAwake() || c->IsDestroyed() || !c->Enabled() || !c->element()) return false;
    const Element* e = c->element();
    if (!SceneInternals::IsLive(e)) return false;
    for (const Element* p = e; p; p = p->Parent())
        if (!p->ActiveSelf() || p->IsDestroyed()) return false;
    return true;
}
}  // namespace

// Brings a component's actual state in line with the wanted one. enabledCalled_ remembers which
// callback came last, so OnEnable and OnDisable strictly alternate and a call that changes nothing
// is free. Destruction uses it too: a destroying or destroyed component is never wanted, which
// leads to OnDisable if it was enabled.
void SceneInternals::RefreshEnabled(Component* c) {
    const bool want = ShouldBeEnabled(c) && !c->element_->destroying_;
    if (want == c->enabledCalled_) return;
    SceneRoot* root = RootOf(c->element_);
    if (want) {
        // The flag and the slot are set before OnEnable. If OnEnable switches the component off
        // again, the nested call sees it as enabled and undoes both properly.
        c->enabledCalled_ = true;
        if (root) {
            c->runSlot_ = static_cast<int64_t>(root->running_.size());
            root->running_.push_back(c);
            ++root->runningLive_;
        }
        c->OnEnable();
    } else {
        c->enabledCalled_ = false;
        if (root && c->runSlot_ >= 0 && static_cast<size_t>(c->runSlot_) < root->running_.size() &&
            root->running_[static_cast<size_t>(c->runSlot_)] == c) {
            // The slot is nulled, not erased, because walks over running_ go by index and erasing
            // would shift later components under them. RunLateUpdate removes the holes.
            root->running_[static_cast<size_t>(c->runSlot_)] = nullptr;
            --root->runningLive_;
        }
        c->runSlot_ = -1;
        c->OnDisable();
        // Like routines of a deactivated element: they end with it (a disabled component keeps them).
        if (c->enabled_ && !c->destroyed_) StopRoutines(c);
    }
}

// Needed after a change that affects a whole subtree, such as an element's active flag, since
// ShouldBeEnabled depends on all ancestors.
void SceneInternals::RefreshSubtree(Element* e) {
    WalkGuard guard;
    std::vector<Component*> list;
    CollectComponents(e, list);
    for (Component* c : list)
        if (!c->destroyed_) RefreshEnabled(c);
}


// Takes e out of the list that owns it, its parent's children or its scene's roots, and hands
// ownership to the caller. Returns null if e is in neither. The parent_ and scene_ pointers of e
// are left as they were.
std::unique_ptr<Element> SceneInternals::Detach(Element* e) {
    std::vector<std::unique_ptr<Element>>* list = e->parent_ ? &e->parent_->children_ : e->scene_ ? &e->scene_->roots_ : nullptr;
    if (!list) return nullptr;
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].get() == e) {
            auto owned = std::move((*list)[i]);
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
            if (e->parent_) e->parent_->Touch();
            return owned;
        }
    }
    return nullptr;
}

// Destroys a whole subtree in stages: mark it, OnDisable for all, OnDestroy for all, a second
// sweep for late additions, stop what still runs, then unlink and bury. The stages are separate so
// that no OnDestroy of the first sweep comes before a sibling's or child's OnDisable.
void SceneInternals::DestroyNow(Element* e) {
    if (!e->parent_ && !e->scene_) {
        log::Error("DestroyImmediate: \"{}\" is a detached top element; its owner frees it", e->name_);
        return;
    }
    WalkGuard guard;
    SceneRoot* root = RootOf(e);
    std::vector<Element*> elements;
    CollectElements(e, elements);
    std::vector<Component*> comps;
    for (Element* x : elements) {
        // From here on RefreshEnabled refuses to enable anything on this element, even if a
        // callback tries to activate it. Queue entries for the subtree are nulled as well, so the
        // end of frame does not handle them again.
        x->destroying_ = true;
        if (root && x->pendingDestroy_)
            std::replace(root->pendingElements_.begin(), root->pendingElements_.end(), x, static_cast<Element*>(nullptr));
        for (auto& c : x->components_)
            if (root && c->pendingDestroy_)
                std::replace(root->pendingComponents_.begin(), root->pendingComponents_.end(), c.get(), static_cast<Component*>(nullptr));
        x->pendingDestroy_ = false;
        for (auto& c : x->components_)
            if (!c->destroyed_) comps.push_back(c.get());
    }
    for (Component* c : comps)
        if (!c->destroyed_) RefreshEnabled(c);  // OnDisable where enabled
    for (Component* c : comps) {
        if (c->destroyed_) continue;
        c->destroyed_ = true;
        // A component that never had Awake gets no OnDestroy either, so the two calls stay paired.
        if (c->awake_) {
            c->OnDestroy();
            c->OnDetachEngine();
        }
        c->pendingDestroy_ = false;
    }
    // Anything added to the subtree by the callbacks above goes too.
    elements.clear();
    CollectElements(e, elements);
    for (Element* x : elements) {
        x->destroyed_ = true;
        std::vector<Component*> late;
        for (auto& c : x->components_)
            if (!c->destroyed_) late.push_back(c.get());
        for (Component* c : late) {
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            if (c->enabledCalled_) RefreshEnabled(c);
            if (c->awake_) {
                c->OnDestroy();
                c->OnDetachEngine();
            }
        }
    }
    for (Element* x : elements) {
        // Copied first, so that the loop does not depend on components_ staying unchanged while
        // StopEverything runs.
        std::vector<Component*> all;
        for (auto& c : x->components_) all.push_back(c.get());
        for (Component* c : all) StopEverything(c);
        StopEverything(x);
    }
    if (e->parent_) e->parent_->Touch();
    std::unique_ptr<Element> owned = Detach(e);
    e->Touch();
    // Null when a callback above already had e removed from its list; then that call has buried
    // it.
    if (owned) Bury(std::move(owned));
}

// Queues e for the end of the frame. Without a SceneRoot there is no such moment, so it is
// destroyed at once. pendingDestroy_ keeps a second request from queuing it twice.
void SceneInternals::Defer(Element* e) {
    SceneRoot* root = RootOf(e);
    if (!root) {
        DestroyImmediate(e);
        return;
    }
    if (e->pendingDestroy_) return;
    e->pendingDestroy_ = true;
    root->pendingElements_.push_back(e);
}

void SceneInternals::Defer(Component* c) {
    SceneRoot* root = c->element_ ? RootOf(c->element_) : nullptr;
    if (!root) {
        DestroyImmediate(c);
        return;
    }
    if (c->pendingDestroy_) return;
    c->pendingDestroy_ = true;
    root->pendingComponents_.push_back(c);
}

bool SceneInternals::IsDestroying(const Element* e) { return e->destroying_; }

void SceneInternals::DestroyNow(Component* c) {
    WalkGuard guard;
    Element* e = c->element_;
    SceneRoot* root = e ? RootOf(e) : nullptr;
    if (root && c->pendingDestroy_)
        std::replace(root->pendingComponents_.begin(), root->pendingComponents_.end(), c, static_cast<Component*>(nullptr));
    c->pendingDestroy_ = false;
    // Set before RefreshEnabled, which sees a destroyed component as unwanted and so calls
    // OnDisable ahead of OnDestroy.
    c->destroyed_ = true;
    if (c->enabledCalled_) RefreshEnabled(c);
    if (c->awake_) {
        c->OnDestroy();
        c->OnDetachEngine();
    }
    StopEverything(c);
    if (!e) return;
    for (size_t i = 0; i < e->components_.size(); ++i) {
        if (e->components_[i].get() == c) {
            auto owned = std::move(e->components_[i]);
            e->components_.erase(e->components_.begin() + static_cast<std::ptrdiff_t>(i));
            e->Touch();
            Bury(std::move(owned));
            break;
        }
    }
}

// ---------------------------------------------------------------- Scene

Scene::Scene(std::string name, SceneRoot* owner) : name_(std::move(name)), owner_(owner) {}

Scene::~Scene() { Clear(); }

std::vector<Element*> Scene::Roots() const {
    std::vector<Element*> out;
    for (auto& r : roots_) out.push_back(r.get());
    return out;
}

// Takes ownership of a detached tree and, if the scene has an owner, awakens it. The tree is
// linked and its scene set before AwakeTree, so callbacks already find it in place.
Element* Scene::AddRoot(std::unique_ptr<Element> root) {
    if (!root) return nullptr;
    if (root->parent_ || root->scene_) {
        log::Error("Scene::AddRoot: \"{}\" already has a place in a tree", root->name_);
        return nullptr;
    }
    SceneInternals::WalkGuard guard;
    Element* raw = root.get();
    roots_.push_back(std::move(root));
    SceneInternals::SetSceneRecursive(raw, this);
    raw->Touch();
    if (owner_) SceneInternals::AwakeTree(raw);
    return raw;
}

// The first path part picks a root and the rest goes to Element::Find: "Page/child/AnswerBtn_1"
// looks for root "Page", then "child/AnswerBtn_1" below it. The first live root of that name
// decides; later ones with the same name are not tried.
Element* Scene::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->destroyed_ || r->name_ != first) continue;
        if (slash == std::string_view::npos) return r.get();
        return r->Find(path.substr(slash + 1));
    }
    return nullptr;
}

// Goes from the last root to the first and looks at the list afresh each turn, so roots added by
// OnDestroy callbacks go too. A scene without an owner never awakened its trees, so they are
// buried without callbacks.
void Scene::Clear() {
    SceneInternals::WalkGuard guard;
    while (!roots_.empty()) {
        Element* last = roots_.back().get();
        if (owner_) {
            SceneInternals::DestroyNow(last);
        } else {
            SceneInternals::Bury(std::move(roots_.back()));
            roots_.pop_back();
        }
        if (!roots_.empty() && roots_.back().get() == last) {  // could not go (should not happen)
            SceneInternals::Bury(std::move(roots_.back()));
            roots_.pop_back();
        }
    }
}

// ---------------------------------------------------------------- SceneRoot

SceneRoot::SceneRoot(App& app)
    : app_(app),
      active_(std::make_unique<Scene>("Untitled", this)),
      persistent_(std::make_unique<Scene>("DontDestroyOnLoad", this)),
      previous_(g_current) {
    g_current = this;
    hooks_.push_back(app_.AddHook(Phase::FixedUpdate, [this] { RunFixedUpdate(); }));
    hooks_.push_back(app_.AddHook(Phase::Update, [this] { RunUpdate(); }));
    hooks_.push_back(app_.AddHook(Phase::LateUpdate, [this] { RunLateUpdate(); }));
    hooks_.push_back(app_.AddHook(Phase::EndOfFrame, [this] { RunEndOfFrame(); }, 1000));
}

SceneRoot::~SceneRoot() {
    // Hooks go first, so the App cannot call into a root that is being torn down.
    for (int id : hooks_) app_.RemoveHook(id);
    {
        // The inner scope lets the guard close, and the dead be freed if no outer walk is open,
        // while both Scene objects still exist.
        SceneInternals::WalkGuard guard;
        pendingRoot_.reset();
        active_->Clear();
        persistent_->Clear();
        templates_.clear();
    }
    active_.reset();
    persistent_.reset();
    if (g_current == this) g_current = previous_;
}

SceneRoot* SceneRoot::Current() { return g_current; }

// Moves the whole top-level tree holding e, not just e, to the persistent scene. Only ownership
// and scene_ change: both scenes share this root, so components keep their running_ slots and get
// no callbacks.
void SceneRoot::DontDestroyOnLoad(Element* e) {
    if (!e || e->destroyed_) return;
    Element* top = e->Root();
    if (!top->scene_ || top->scene_->owner_ != this) {
        log::Error("DontDestroyOnLoad: \"{}\" is not a live element of this SceneRoot", top->name_);
        return;
    }
    if (top->scene_ == persistent_.get()) return;
    auto owned = SceneInternals::Detach(top);
    persistent_->roots_.push_back(std::move(owned));
    SceneInternals::SetSceneRecursive(top, persistent_.get());
}

// Builds the tree now but swaps it in at the end of the frame. A second successful call before
// then replaces the first; a failed one returns its message and leaves an earlier waiting scene in
// place.
std::string SceneRoot::LoadScene(std::string_view name) {
    SceneLoad load = SceneFiles::Load(name, this);
    if (!load) return load.error;
    pendingRoot_ = std::move(load.root);
    pendingName_ = std::string(name);
    return {};
}

std::string SceneRoot::LoadSceneImmediate(std::string_view name) {
    SceneLoad load = SceneFiles::Load(name, this);
    // Checked before anything is cleared, so a failed load leaves the active scene as it was. A
    // successful one also drops a scene still waiting from LoadScene.
    if (!load) return load.error;
    pendingRoot_.reset();
    SceneInternals::WalkGuard guard;
    active_->Clear();
    active_ = std::make_unique<Scene>(std::string(name), this);
    active_->AddRoot(std::move(load.root));
    return {};
}

void SceneRoot::UnloadActiveScene() {
    SceneInternals::WalkGuard guard;
    active_->Clear();
    active_ = std::make_unique<Scene>("Untitled", this);
}

// Returns the cached template or loads it once; templateNames_ and templates_ run in parallel by
// index. loadingTemplates_ is the stack of loads in progress: if A names B and B names A, the
// stack is [A, B] when A is asked for again, and that is reported instead of recursing forever.
// Errors are returned, not logged here.
Element* SceneInternals::TemplateQuiet(SceneRoot& root, std::string_view name, std::string& error) {
    for (size_t i = 0; i < root.templateNames_.size(); ++i)
        if (root.templateNames_[i] == name) return root.templates_[i].get();
    if (std::find(root.loadingTemplates_.begin(), root.loadingTemplates_.end(), name) != root.loadingTemplates_.end()) {
        error = "template \"" + std::string(name) + "\" refers to itself";
        return nullptr;
    }
    root.loadingTemplates_.emplace_back(name);
    SceneLoad load = LoadQuiet(name, &root);
    root.loadingTemplates_.pop_back();
    if (!load) {
        error = load.error;
        return nullptr;
    }
    root.templateNames_.emplace_back(name);
    root.templates_.push_back(std::move(load.root));
    return root.templates_.back().get();
}

Element* SceneRoot::Template(std::string_view name, std::string* error) {
    std::string err;
    Element* t = SceneInternals::TemplateQuiet(*this, name, err);
    if (!t) {
        log::Error("{}", err);
        if (error) *error = err;
    }
    return t;
}

// Pointers handed out by Template must not be used after this. The trees are buried, not deleted
// on the spot, so a walk in progress can finish.
void SceneRoot::ClearTemplates() {
    SceneInternals::WalkGuard guard;
    for (auto& t : templates_) SceneInternals::Bury(std::move(t));
    templates_.clear();
    templateNames_.clear();
}

// Calls Start once per component, on the first pass that finds it enabled. The count is taken
// beforehand, so components enabled by a Start here wait for the next pass. Indexing also stays
// valid when running_ grows.
void SceneRoot::StartPass() {
    SceneInternals::WalkGuard guard;
    const size_t n = running_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = running_[i];
        if (!c || c->started_ || !c->enabledCalled_) continue;
        c->started_ = true;
        c->Start();
    }
}



void SceneRoot::RunFixedUpdate() {
    StartPass();
    SceneInternals::WalkGuard guard;
    const size_t n = running_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = running_[i]; c && c->started_ && c->enabledCalled_) c->FixedUpdate();
}

void SceneRoot::RunUpdate() {
    StartPass();
    SceneInternals::WalkGuard guard;
    const size_t n = running_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = running_[i]; c && c->started_ && c->enabledCalled_) c->Update();
}

// Has no StartPass, so a component first enabled during Update gets no LateUpdate until a later
// pass has started it.
void SceneRoot::RunLateUpdate() {
    {
        SceneInternals::WalkGuard guard;
        const size_t n = running_.size();
        for (size_t i = 0; i < n; ++i)
            if (Component* c = running_[i]; c && c->started_ && c->enabledCalled_) c->LateUpdate();
    }
    // Squeeze out the holes left by disabled components (no walk is running here).
    if (g_walkDepth == 0 && running_.size() > 32 && runningLive_ * 2 < running_.size()) {
        // With 40 slots and 15 live, 15 * 2 = 30 is below 40 and the list shrinks to 15. Order is
        // kept, and each runSlot_ must be rewritten or RefreshEnabled would no longer find the
        // component's slot.
        std::vector<Component*> kept;
        kept.reserve(runningLive_);
        for (Component* c : running_)
            if (c) {
                c->runSlot_ = static_cast<int64_t>(kept.size());
                kept.push_back(c);
            }
        running_ = std::move(kept);
    }
}

void SceneRoot::RunEndOfFrame() {
    SceneInternals::WalkGuard guard;
    // Callbacks may queue further destroys, which the next round handles in the same frame. The
    // limit of 100 stops components that keep queuing new ones from hanging the frame; what is
    // left waits for the next one.
    for (int round = 0; round < 100 && (!pendingElements_.empty() || !pendingComponents_.empty()); ++round) {
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (size_t i = 0; i < comps.size(); ++i) {
            Component* c = comps[i];
            if (!c || c->destroyed_) continue;
            // Removing c from the list it is in now would not find it; clear the flag first.
            c->pendingDestroy_ = false;
            SceneInternals::DestroyNow(c);
        }
        auto elements = std::move(pendingElements_);
        pendingElements_.clear();
        for (size_t i = 0; i < elements.size(); ++i) {
            Element* e = elements[i];
            if (!e || e->destroyed_) continue;
            // A later entry of this batch may be inside e's subtree: drop those first.
            std::vector<Element*> sub;
            // If a parent and its child are both queued, the child's later entry is nulled here,
            // since destroying the parent takes the child along.
            SceneInternals::CollectElements(e, sub);
            for (Element* x : sub)
                for (size_t j = i + 1; j < elements.size(); ++j)
                    if (elements[j] == x) elements[j] = nullptr;
            for (Element* x : sub)
                for (auto& c : x->components_)
                    if (c->pendingDestroy_) {
                        // components of the batch above are done; these were queued during it
                        std::replace(pendingComponents_.begin(), pendingComponents_.end(), c.get(), static_cast<Component*>(nullptr));
                        c->pendingDestroy_ = false;
                    }
            e->pendingDestroy_ = false;
            SceneInternals::DestroyNow(e);
        }
    }
    // Done after the destroy rounds, so the old scene's queued destroys are carried out before the
    // rest of it is cleared.
    if (pendingRoot_) {
        std::unique_ptr<Element> next = std::move(pendingRoot_);
        active_->Clear();
        active_ = std::make_unique<Scene>(pendingName_, this);
        active_->AddRoot(std::move(next));
    }
}

// Counts enabled components only; running_.size() would include the holes.
size_t SceneRoot::EnabledCount() const { return runningLive_; }

}  // namespace engine
