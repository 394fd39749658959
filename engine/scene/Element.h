#pragma once
// The element tree: every page, widget and list row is a tree of Elements with Components.
//
// Ownership: a child is owned by its parent; a top element by its Scene (SceneRoot.h). A tree
// built with CreateDetached (or loaded as a template) belongs to whoever holds the unique_ptr and is
// "detached": its components get no life-cycle call until it is attached (AddChild / Scene::AddRoot).
//
//   auto* page = engine::Element::Create("Page");            // top element of the active scene
//   auto* btn  = engine::Element::Create("AnswerBtn_1", page->Find("child"));
//   btn->SetAnchors({0, 1}, {1, 1});  btn->SetSizeDelta({0, 120});
//   auto* img  = btn->AddComponent<Image>();
//   page->Find("child/AnswerBtn_1")->GetComponent<Image>();
//   engine::Instantiate(templateRoot, list);                    // deep copy under `list`
//   engine::Destroy(btn);  /  engine::DestroyImmediate(btn);
//
// Rect transform (the usual UI model), all in canvas units, y up:
//   the parent's rect P (in the parent's local space, origin at the parent's pivot);
//   anchor rect = P.min + anchorMin × P.size … P.min + anchorMax × P.size;
//   size        = (anchorMax − anchorMin) × P.size + sizeDelta;
//   the element's pivot sits at lerp(anchor rect min, max, pivot) + anchoredPosition, which is
//   localPosition (x, y; z is kept separately); its own rect spans −pivot × size … (1 − pivot) × size.
//   World = parent world × translate(localPosition) × rotate(z degrees) × scale(localScale).
//   A top element's parent rect is the canvas: (0, 0) … CanvasSize() (750 × 1334 unless set), with
//   the origin at the canvas's lower-left corner. A new top element stretches over the whole canvas
//   (anchors 0,0 … 1,1, size delta 0); a new child has anchors and pivot 0.5, size delta 100 × 100.
//
// Change tracking for layout and drawing: Version() grows on every change of the element's rect,
// active flag, children or components (and SetDirty()); ChangeCount() grows on every change of any
// element, so a pass can skip work when nothing changed since it last ran. LayoutChangeCount()
// grows on every change except a move (position or rotation): no size depends on where an element
// sits, so layout and cached sizes stay valid while things only fly about.
#include "engine/base/Math.h"
#include "engine/base/Meta.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace engine {

class Scene;

class Element : public meta::Object {
public:
    // Table "Element": accessors "name", "activeSelf", "activeInHierarchy" (read-only),
    // "anchoredPosition", "sizeDelta", "localPosition", "localScale", "rotation".
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    // A live element under `parent`, or a top element of the active scene of SceneRoot::Current()
    // when parent is null (null and an error in the log when there is no SceneRoot).
    static Element* Create(std::string name, Element* parent = nullptr);
    // A detached top element owned by the caller.
    static std::unique_ptr<Element> CreateDetached(std::string name);

    explicit Element(std::string name = "Element");
    ~Element() override;
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // ---- identity and state
    const std::string& Name() const { return name_; }
    void SetName(std::string name);
    // "Root/child/AnswerBtn_1": the names from the top element down to this one.
    std::string HierarchyPath() const;
    // The Scene this element lives in, null when detached.
    Scene* GetScene() const { return scene_; }
    // In a scene of a SceneRoot: its components get their life-cycle calls.
    bool IsLive() const;
    bool IsDestroyed() const { return destroyed_; }

    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // ---- hierarchy
    Element* Parent() const { return parent_; }
    Element* Root();  // the top element of this tree
    size_t ChildCount() const { return children_.size(); }
    Element* GetChild(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
    std::vector<Element*> Children() const;
    bool IsChildOf(const Element* ancestor) const;  // true also for ancestor == this

    int SiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped to 0 … count − 1
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    // Moves this element under newParent (null: a top element of its scene). With
    // worldPositionStays the world position, rotation and scale are kept, otherwise the local
    // values. The same parent again changes nothing. Fails (false, logged) for a detached top element, a move under its own subtree, or a
    // move between a live and a detached tree.
    bool SetParent(Element* newParent, bool worldPositionStays = true);
    // Takes a detached tree as the last child (it becomes live when this element is).
    Element* AddChild(std::unique_ptr<Element> child);

    // Direct child by name (the first one), and a "/" separated path of child names from here
    // ("child/AnswerBtn_1"); both find inactive elements too. Empty path: this element.
    Element* FindChild(std::string_view name) const;
    Element* Find(std::string_view path) const;

    // ---- components
    template <class T, class... A>
    T* AddComponent(A&&... args);
    // Takes a component made elsewhere (the scene loader's factory); returns it, or null (logged)
    // when the element is destroyed or being destroyed, or the component sits elsewhere already.
    Component* AddComponent(std::unique_ptr<Component> component);
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    // This element, then its parents; with includeInactive false only elements active in the
    // hierarchy are searched (disabled components are found either way).
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    // This element and its subtree, parents before children, in sibling order; inactive elements
    // (and their subtrees) are skipped unless includeInactive.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // By table (the component's type is the table's type or derives from it).
    Component* GetComponent(const meta::TypeInfo& type) const;
    Component* GetComponent(std::string_view typeName) const;  // by table name, bases included

    // ---- rect transform
    Vector2 AnchorMin() const { return anchorMin_; }
    Vector2 AnchorMax() const { return anchorMax_; }
    Vector2 Pivot() const { return pivot_; }
    Vector2 AnchoredPosition() const { return anchoredPosition_; }
    Vector2 SizeDelta() const { return sizeDelta_; }
    Vector3 LocalScale() const { return localScale_; }
    float Rotation() const { return rotation_; }  // degrees about z, counter-clockwise
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 v);  // keeps anchoredPosition (the rect moves around the new pivot)
    void SetAnchoredPosition(Vector2 v);
    void SetSizeDelta(Vector2 v);
    void SetLocalScale(Vector3 v);
    void SetRotation(float degrees);

    // The pivot's position in the parent's local space (z as set).
    Vector3 LocalPosition() const;
    void SetLocalPosition(Vector3 v);

    // Size of the parent's rect (the canvas for a top element).
    Vector2 ParentSize() const;
    // This element's rect in its own local space (origin at the pivot).
    Rect LocalRect() const;
    Vector2 Size() const { return LocalRect().size(); }
    // Sets sizeDelta so that the size along axis 0 (x) or 1 (y) becomes `size`.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // Canvas space (y up, origin at the lower-left of the canvas).
    Vector3 WorldPosition() const;             // the pivot
    void SetWorldPosition(Vector3 p);
    // Corners lower-left, upper-left, upper-right, lower-right.
    void WorldCorners(Vector2 out[4]) const;
    Rect WorldRect() const;                    // bounding box of the corners
    Vector2 LocalToWorld(Vector2 local) const;
    Vector2 WorldToLocal(Vector2 world) const;
    Vector3 LossyScale() const;
    float WorldRotation() const;

    static Vector2 CanvasSize();
    static void SetCanvasSize(Vector2 size);

    // ---- change tracking
    uint64_t Version() const { return version_; }
    void SetDirty();
    static uint64_t ChangeCount();
    static uint64_t LayoutChangeCount();

    // Affine 2D transform used by the world math: (x, y) → (a x + c y + tx, b x + d y + ty).
    struct Affine {
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
        Affine operator*(const Affine& o) const;
        Affine Inverse() const;
    };
    Affine LocalMatrix() const;
    Affine WorldMatrix() const;

private:
    friend class Component;
    friend class Scene;
    friend class SceneRoot;
    friend struct SceneInternals;

    void Touch();
    void TouchMoved();  // a change of position or rotation only
    void AddComponentImpl(Component* c);
    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    std::string name_;
    bool active_ = true;
    bool destroyed_ = false;
    bool destroying_ = false;
    bool pendingDestroy_ = false;
    Element* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<Element>> children_;
    std::vector<std::unique_ptr<Component>> components_;

    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{0, 0}, sizeDelta_{100, 100};
    float localZ_ = 0;
    Vector3 localScale_{1, 1, 1};
    float rotation_ = 0;
    uint64_t version_ = 0;

    // Size valid while LayoutChangeCount() equals sizeStamp_, world matrix while ChangeCount()
    // equals worldStamp_.
    mutable uint64_t sizeStamp_ = ~uint64_t{0};
    mutable uint64_t worldStamp_ = ~uint64_t{0};
    mutable Vector2 cachedSize_;
    mutable Affine cachedWorld_;
};

// ---- destruction and copies

// Destroys the element and its subtree (or one component) in the EndOfFrame phase of this frame.
void Destroy(Element* element);
void Destroy(Component* component);
// At once (see Component.h).
void DestroyImmediate(Element* element);
void DestroyImmediate(Component* component);

// Source → copy for the elements and components of an Instantiate.
class CloneMap {
public:
    Element* Map(const Element* source) const;      // the copy, or source itself when outside
    Component* Map(const Component* source) const;  // the copy, or source itself when outside
    template <class T>
    T* MapAs(T* source) const {
        if constexpr (std::is_base_of_v<Element, T>) return static_cast<T*>(Map(static_cast<const Element*>(source)));
        else return dynamic_cast<T*>(Map(static_cast<const Component*>(source)));
    }
    meta::Object* MapObject(meta::Object* source) const;
    bool Contains(const meta::Object* source) const { return map_.count(source) != 0; }

private:
    friend struct SceneInternals;
    std::unordered_map<const meta::Object*, meta::Object*> map_;
};

// A deep copy of `source` and its subtree: names, active flags, rect transforms, components with
// every value of their member tables (fields and read/write accessors, base tables first). Object
// members (elements, components) that point into the copied subtree point into the copy; others
// are kept. The copy is the last child of `parent` (a top element of the active scene when null)
// and keeps its local position, rotation and scale; its components get Awake/OnEnable after the
// whole copy is made. A source component whose type is not registered is left out (logged).
Element* Instantiate(const Element* source, Element* parent = nullptr);
// The same into a detached tree owned by the caller.
std::unique_ptr<Element> InstantiateDetached(const Element* source);

// ---------------------------------------------------------------- templates

template <class T, class... A>
T* Element::AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component");
    if constexpr (sizeof...(A) == 0 && std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        ComponentRegistry::Register<T>();
    auto owned = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = owned.get();
    // Null when refused (a destroyed element); the new component is freed then.
    return AddComponent(std::unique_ptr<Component>(std::move(owned))) ? raw : nullptr;
}

template <class T>
T* Element::GetComponent() const {
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Element::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* Element::GetComponentInParent(bool includeInactive) const {
    for (const Element* e = this; e; e = e->parent_) {
        if (!includeInactive && !e->ActiveInHierarchy()) continue;
        if (T* t = e->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
void Element::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (destroyed_) return;
    if (!includeInactive && !active_) return;
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (auto& child : children_) {
        child->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* Element::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> Element::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !ActiveInHierarchy()) return out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <class T>
T* Component::GetComponent() const { return element_ ? element_->GetComponent<T>() : nullptr; }
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return element_ ? element_->GetComponentInParent<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return element_ ? element_->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}

}  // namespace engine
