/*
 * Implements the scene tree node: ownership of children and components, moves between parents, and
 * the anchored 2D layout that turns offsets and sizes into world matrices. Setters store raw
 * values and bump global change counters; sizes and matrices are worked out lazily on the next
 * read, from the parent down, and cached until the counter they were stamped with moves on.
 * Changes to the tree or to activity then go to SceneInternals, which runs the component callbacks
 * when the tree is live. Structural edits therefore finish their links, scene pointers and
 * counters before any callback can look at the tree.
 */
#include "engine/scene/Element.h"

#include "engine/base/Log.h"
#include "engine/scene/Internals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {
// Shared by all elements: a cached matrix is valid only while its stamp equals this count, so one
// change anywhere makes every cached matrix stale. That spares a walk over descendants on each
// setter.
uint64_t g_changeCount = 0;
uint64_t g_layoutChangeCount = 0;  // every change but a move
// Stands in for the parent size wherever an element has no parent.
Vector2 g_canvasSize{750, 1334};

// With anchors at opposite corners and no extra size, the element takes exactly its parent's size,
// or the canvas size at the top.
void MakeStretched(Element& e) {
    e.SetAnchors({0, 0}, {1, 1});
    e.SetSizeDelta({0, 0});
}
}  // namespace

// ---------------------------------------------------------------- table

const meta::TypeInfo& Element::StaticType() {
    // Built once, on the first call. Writes go through the setters, so a value set by table also
    // bumps the counters and refreshes activity. activeInHierarchy has no setter because it is
    // derived from the ancestors.
    static const auto type =
        meta::TypeInfo::Make<Element, meta::Object>("Element")
            .Accessor<Element>("name", [](Element& e) { return e.Name(); }, [](Element& e, std::string v) { e.SetName(std::move(v)); })
            .Accessor<Element>("activeSelf", [](Element& e) { return e.ActiveSelf(); }, [](Element& e, bool v) { e.SetActive(v); })
            .Accessor<Element>("activeInHierarchy", [](Element& e) { return e.ActiveInHierarchy(); })
            .Accessor<Element>("anchoredPosition", [](Element& e) { return e.AnchoredPosition(); },
                               [](Element& e, Vector2 v) { e.SetAnchoredPosition(v); })
            .Accessor<Element>("sizeDelta", [](Element& e) { return e.SizeDelta(); }, [](Element& e, Vector2 v) { e.SetSizeDelta(v); })
            .Accessor<Element>("localPosition", [](Element& e) { return e.LocalPosition(); },
                               [](Element& e, Vector3 v) { e.SetLocalPosition(v); })
            .Accessor<Element>("localScale", [](Element& e) { return e.LocalScale(); }, [](Element& e, Vector3 v) { e.SetLocalScale(v); })
            .Accessor<Element>("rotation", [](Element& e) { return e.Rotation(); }, [](Element& e, float v) { e.SetRotation(v); });
    return type;
}

// ---------------------------------------------------------------- creation

Element::Element(std::string name) : name_(std::move(name)) {}

Element::~Element() {
    // Children go before the components of their parent, the last child first.
    while (!children_.empty()) children_.pop_back();
    while (!components_.empty()) components_.pop_back();
}

// With a parent, the result is whatever AddChild returns, so null if the parent is already
// destroyed. Only top elements get the stretched layout; a child keeps the default anchors and
// size.
Element* Element::Create(std::string name, Element* parent) {
    if (parent) {
        auto child = std::make_unique<Element>(std::move(name));
        return parent->AddChild(std::move(child));
    }
    SceneRoot* root = SceneRoot::Current();
    if (!root) {
        log::Error("Element::Create(\"{}\"): no SceneRoot to hold a top element", name);
        return nullptr;
    }
    return root->ActiveScene().AddRoot(CreateDetached(std::move(name)));
}

std::unique_ptr<Element> Element::CreateDetached(std::string name) {
    auto e = std::make_unique<Element>(std::move(name));
    MakeStretched(*e);
    return e;
}

// ---------------------------------------------------------------- identity

void Element::SetName(std::string name) {
    // An equal name returns early, so the counters stay put and no cache is invalidated for
    // nothing.
    if (name_ == name) return;
    name_ = std::move(name);
    Touch();
}

// Collects names from this element up, then joins them in reverse: Title inside Panel inside Menu
// gives "Menu/Panel/Title".
std::string Element::HierarchyPath() const {
    std::vector<const Element*> chain;
    for (const Element* e = this; e; e = e->parent_) chain.push_back(e);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += (*it)->name_;
    }
    return out;
}

bool Element::IsLive() const { return SceneInternals::IsLive(this); }

bool Element::ActiveInHierarchy() const {
    for (const Element* e = this; e; e = e->parent_)
        if (!e->active_) return false;
    return true;
}

// The effective state is read before and after the flip. Under an inactive ancestor both reads are
// false, so only the flag changes and no component is enabled or disabled. The parent is touched
// too, because Touch raises only the version of the element it is called on.
void Element::SetActive(bool active) {
    if (active_ == active) return;
    const bool before = ActiveInHierarchy();
    active_ = active;
    Touch();
    if (parent_) parent_->Touch();
    if (before != ActiveInHierarchy() && SceneInternals::IsLive(this)) SceneInternals::RefreshSubtree(this);
}

// ---------------------------------------------------------------- hierarchy

Element* Element::Root() {
    Element* e = this;
    while (e->parent_) e = e->parent_;
    return e;
}

std::vector<Element*> Element::Children() const {
    std::vector<Element*> out;
    out.reserve(children_.size());
    for (auto& c : children_) out.push_back(c.get());
    return out;
}

// The walk starts at this element, so an element counts as a child of itself; SetParent relies on
// that.
bool Element::IsChildOf(const Element* ancestor) const {
    for (const Element* e = this; e; e = e->parent_)
        if (e == ancestor) return true;
    return false;
}

namespace {
template <class V>
int IndexIn(const V& list, const Element* e) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == e) return static_cast<int>(i);
    return -1;
}
}  // namespace

// Looks in the parent's children, then in the scene's top elements. The top of a detached tree has
// no siblings and reports 0.
int Element::SiblingIndex() const {
    if (parent_) return IndexIn(parent_->children_, this);
    if (scene_) return IndexIn(scene_->roots_, this);
    return 0;
}

void Element::SetSiblingIndex(int index) {
    std::vector<std::unique_ptr<Element>>* list = parent_ ? &parent_->children_ : scene_ ? &scene_->roots_ : nullptr;
    if (!list) return;
    int from = IndexIn(*list, this);
    if (from < 0) return;
    // Out-of-range indexes are clamped, so -1 means first and a huge value means last.
    int to = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
    if (from == to) return;
    // The index is the final position, counted after removal: moving A from 0 to 2 in A B C D
    // leaves B C D, then gives B C A D. Ownership is held in a local meanwhile, so erasing the
    // empty slot does not delete the element.
    auto owned = std::move((*list)[from]);
    list->erase(list->begin() + from);
    list->insert(list->begin() + to, std::move(owned));
    Touch();
    if (parent_) parent_->Touch();
}

void Element::SetAsLastSibling() {
    std::vector<std::unique_ptr<Element>>* list = parent_ ? &parent_->children_ : scene_ ? &scene_->roots_ : nullptr;
    if (list) SetSiblingIndex(static_cast<int>(list->size()) - 1);
}

// A null newParent makes the element a top element of its own scene. Every refusal comes before
// the first change, so a false result leaves the tree as it was. Without worldPositionStays the
// local values are kept and simply read against the new parent.
bool Element::SetParent(Element* newParent, bool worldPositionStays) {
    if (destroyed_) return false;
    if (newParent == parent_ && (newParent || scene_)) return true;  // already there: nothing moves
    if (!parent_ && !scene_) {
        log::Error("SetParent: \"{}\" is a detached top element; use AddChild to hand it over", name_);
        return false;
    }
    // Also catches newParent being this element itself. A cycle would make every walk up the
    // parent_ chain endless.
    if (newParent && newParent->IsChildOf(this)) {
        log::Error("SetParent: \"{}\" cannot move under its own subtree (\"{}\")", HierarchyPath(), newParent->HierarchyPath());
        return false;
    }
    if (newParent && newParent->destroyed_) return false;
    const bool liveNow = SceneInternals::IsLive(this);
    Scene* targetScene = newParent ? newParent->scene_ : scene_;
    const bool liveAfter = newParent ? SceneInternals::IsLive(newParent) : liveNow;
    // Components here have already had Awake, while a detached tree gets no calls at all, so this
    // direction is refused.
    if (liveNow && !liveAfter) {
        log::Error("SetParent: \"{}\" cannot move from a live tree into a detached one", HierarchyPath());
        return false;
    }
    if (!newParent && !scene_) {
        log::Error("SetParent: \"{}\" is in a detached tree and cannot become a top element", HierarchyPath());
        return false;
    }

    // These depend on the old parent chain and must be read before the element is detached.
    const Vector3 worldPos = WorldPosition();
    const float worldRot = WorldRotation();
    const Vector3 lossy = LossyScale();
    const bool activeBefore = ActiveInHierarchy();

    // Covers the rest of the function, callbacks included: memory of destroyed elements is not
    // released while an engine walk is running.
    SceneInternals::WalkGuard guard;
    // The element is now owned only by this local, so it must reach one of the two lists below or
    // it would be deleted on return.
    std::unique_ptr<Element> owned = SceneInternals::Detach(this);
    if (newParent) {
        parent_ = newParent;
        newParent->children_.push_back(std::move(owned));
        newParent->Touch();
    } else {
        parent_ = nullptr;
        scene_->roots_.push_back(std::move(owned));
    }
    if (targetScene != scene_) SceneInternals::SetSceneRecursive(this, targetScene);
    Touch();  // cached sizes and matrices of the moved subtree are stale now

    if (worldPositionStays) {
        const float parentRot = parent_ ? parent_->WorldRotation() : 0.0f;
        const Vector3 parentScale = parent_ ? parent_->LossyScale() : Vector3{1, 1, 1};
        // A parent scale of zero cannot be divided out, so the world scale is kept as the local
        // one. Otherwise a world scale of 2 under a parent scale of 4 becomes 0.5.
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        // WorldRotation is a plain sum of angles, so subtraction undoes it: 90 in the world under
        // a parent at 30 becomes 60.
        rotation_ = worldRot - parentRot;
        localScale_ = {div(lossy.x, parentScale.x), div(lossy.y, parentScale.y), div(lossy.z, parentScale.z)};
        // Converts through the new parent's matrix, so parent_ must already be set.
        SetWorldPosition(worldPos);
    }
    // rotation_ and localScale_ were written without their setters, and SetWorldPosition may find
    // the position unchanged and bump nothing.
    Touch();

    // A tree that has just become live needs the whole Awake pass, which also handles enabling.
    // One that was live already only needs a refresh, and only if the new ancestors changed its
    // effective activity.
    if (!liveNow && liveAfter) SceneInternals::AwakeTree(this);
    else if (liveAfter && activeBefore != ActiveInHierarchy()) SceneInternals::RefreshSubtree(this);
    return true;
}

// Takes ownership in every case: when the call is refused, the child is destroyed along with the
// parameter. Only the top of a detached tree is accepted; an element already in a tree moves with
// SetParent.
Element* Element::AddChild(std::unique_ptr<Element> child) {
    if (!child) return nullptr;
    if (child->parent_ || child->scene_) {
        log::Error("AddChild: \"{}\" already has a place in a tree", child->name_);
        return nullptr;
    }
    if (destroyed_ || destroying_) {
        log::Error("AddChild: \"{}\" is destroyed", name_);
        return nullptr;
    }
    SceneInternals::WalkGuard guard;
    Element* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    Touch();
    // The scene pointer is set on the whole subtree before Awake runs, so callbacks see a complete
    // tree.
    SceneInternals::SetSceneRecursive(raw, scene_);
    if (SceneInternals::IsLive(this)) SceneInternals::AwakeTree(raw);
    return raw;
}

// Looks at direct children only; the first match in sibling order wins.
Element* Element::FindChild(std::string_view name) const {
    for (auto& c : children_)
        if (!c->destroyed_ && c->name_ == name) return c.get();
    return nullptr;
}

// Follows a path such as "Panel/Title" one level at a time, starting below this element. An empty
// path returns the element itself. There is no backtracking: with two children named Panel, only
// the first is searched for Title.
Element* Element::Find(std::string_view path) const {
    const Element* e = this;
    if (path.empty()) return const_cast<Element*>(e);
    size_t start = 0;
    while (e) {
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Rejects leading, doubled and trailing slashes, as in "/a", "a//b" and "a/".
        if (part.empty()) return nullptr;
        e = e->FindChild(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return const_cast<Element*>(e);
}

// ---------------------------------------------------------------- components

Component* Element::AddComponent(std::unique_ptr<Component> component) {
    if (!component) return nullptr;
    if (component->element_) {
        log::Error("AddComponent: the component is already on \"{}\"", component->element_->HierarchyPath());
        return nullptr;
    }
    if (destroyed_ || destroying_) {
        log::Error("AddComponent: \"{}\" is destroyed", name_);
        return nullptr;
    }
    Component* raw = component.get();
    raw->element_ = this;
    components_.push_back(std::move(component));
    Touch();
    // On an element that is not live the component is only stored; its callbacks wait until the
    // tree is attached.
    if (SceneInternals::IsLive(this)) {
        SceneInternals::WalkGuard guard;
        // Runs before Awake so that a SingletonComponent can already be reached through Instance()
        // inside its own Awake.
        raw->OnAttachEngine();
        raw->awake_ = true;
        raw->Awake();
        // Awake may destroy the component, which must then not be enabled.
        if (!raw->destroyed_) SceneInternals::RefreshEnabled(raw);
    }
    return raw;
}

// Matches derived types too, and returns the first match in the order the components were added.
Component* Element::GetComponent(const meta::TypeInfo& type) const {
    for (auto& c : components_)
        if (!c->destroyed_ && c->Type().IsA(type)) return c.get();
    return nullptr;
}

Component* Element::GetComponent(std::string_view typeName) const {
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        // Climbs the base types, so asking for "Component" finds any component whose table chain
        // reaches that name.
        for (const meta::TypeInfo* t = &c->Type(); t; t = t->Base())
            if (t->Name() == typeName) return c.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- rect transform

void Element::SetAnchorMin(Vector2 v) { if (!(anchorMin_ == v)) { anchorMin_ = v; Touch(); } }
void Element::SetAnchorMax(Vector2 v) { if (!(anchorMax_ == v)) { anchorMax_ = v; Touch(); } }
void Element::SetAnchors(Vector2 min, Vector2 max) { SetAnchorMin(min); SetAnchorMax(max); }
void Element::SetPivot(Vector2 v) { if (!(pivot_ == v)) { pivot_ = v; Touch(); } }
// Position and rotation use TouchMoved because no size depends on them: matrices become stale,
// cached sizes stay valid.
void Element::SetAnchoredPosition(Vector2 v) { if (!(anchoredPosition_ == v)) { anchoredPosition_ = v; TouchMoved(); } }
void Element::SetSizeDelta(Vector2 v) { if (!(sizeDelta_ == v)) { sizeDelta_ = v; Touch(); } }
void Element::SetLocalScale(Vector3 v) { if (!(localScale_ == v)) { localScale_ = v; Touch(); } }
void Element::SetRotation(float degrees) { if (rotation_ != degrees) { rotation_ = degrees; TouchMoved(); } }

Vector2 Element::ParentSize() const { return parent_ ? parent_->Size() : g_canvasSize; }

Rect Element::LocalRect() const {
    if (sizeStamp_ != g_layoutChangeCount) {
        const Vector2 p = ParentSize();
        cachedSize_ = {(anchorMax_.x - anchorMin_.x) * p.x + sizeDelta_.x, (anchorMax_.y - anchorMin_.y) * p.y + sizeDelta_.y};
        sizeStamp_ = g_layoutChangeCount;
    }
    const Vector2 size = cachedSize_;
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

namespace {
// Where the pivot sits in the parent's local space when anchoredPosition is zero.
Vector2 AnchorReference(const Element& e) {
    // A top element measures from the canvas corner at 0,0, a child from its parent's rectangle,
    // which is placed around the parent's pivot.
    Vector2 pmin{0, 0}, psize = Element::CanvasSize();
    if (const Element* p = e.Parent()) {
        Rect r = p->LocalRect();
        pmin = {r.x, r.y};
        psize = r.size();
    }
    const Vector2 amin = e.AnchorMin(), amax = e.AnchorMax(), pv = e.Pivot();
    const Vector2 lo{pmin.x + amin.x * psize.x, pmin.y + amin.y * psize.y};
    const Vector2 hi{pmin.x + amax.x * psize.x, pmin.y + amax.y * psize.y};
    // Picks the point between the two anchors at the pivot's fraction. With a 400 wide parent of
    // pivot 0.5 and anchors 0.25 and 0.75, lo is -100 and hi is 100; pivot 0 gives -100, pivot 0.5
    // gives 0.
    return {lo.x + (hi.x - lo.x) * pv.x, lo.y + (hi.y - lo.y) * pv.y};
}
}  // namespace

Vector3 Element::LocalPosition() const {
    const Vector2 ref = AnchorReference(*this);
    return {ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, localZ_};
}

// Stores the distance from the anchor reference, the reverse of LocalPosition. The same position
// therefore gives another anchoredPosition once anchors, pivot or parent size change.
void Element::SetLocalPosition(Vector3 v) {
    const Vector2 ref = AnchorReference(*this);
    const Vector2 ap{v.x - ref.x, v.y - ref.y};
    if (ap == anchoredPosition_ && v.z == localZ_) return;
    anchoredPosition_ = ap;
    localZ_ = v.z;
    TouchMoved();
}

// Solves the LocalRect formula for sizeDelta: for a size of 250 with anchors spanning half of a
// 400 wide parent, the delta is 50. Axis 0 is the width, any other value the height.
void Element::SetSizeWithCurrentAnchors(int axis, float size) {
    const Vector2 p = ParentSize();
    Vector2 sd = sizeDelta_;
    if (axis == 0) sd.x = size - p.x * (anchorMax_.x - anchorMin_.x);
    else sd.y = size - p.y * (anchorMax_.y - anchorMin_.y);
    SetSizeDelta(sd);
}

// The right operand is applied first, so parent times local takes a local point to the parent's
// space and then onwards.
Element::Affine Element::Affine::operator*(const Affine& o) const {
    Affine r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

Element::Affine Element::Affine::Inverse() const {
    const float det = a * d - b * c;
    // A scale of zero on an axis flattens the plane and has no inverse; a default Affine is
    // returned instead of dividing by zero.
    if (det == 0) return {};
    Affine r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // Uses the inverted linear part computed above: with scale 2 and tx 10, r.a is 0.5 and r.tx is
    // -5.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

// Scales first, then rotates, then moves to the local position. With scale 2 and 90 degrees, the
// point (1, 0) lands at (0, 2) from the pivot, up to rounding.
Element::Affine Element::LocalMatrix() const {
    const Vector3 lp = LocalPosition();
    const double rad = static_cast<double>(rotation_) * std::numbers::pi / 180.0;
    float cs = static_cast<float>(std::cos(rad)), sn = static_cast<float>(std::sin(rad));
    if (rotation_ == 0) { cs = 1; sn = 0; }
    Affine m;
    m.a = cs * localScale_.x;
    m.b = sn * localScale_.x;
    m.c = -sn * localScale_.y;
    m.d = cs * localScale_.y;
    m.tx = lp.x;
    m.ty = lp.y;
    return m;
}

// The recursion refreshes stale ancestors on the way, so siblings read later reuse the parent's
// matrix until the next change.
Element::Affine Element::WorldMatrix() const {
    if (worldStamp_ != g_changeCount) {
        cachedWorld_ = parent_ ? parent_->WorldMatrix() * LocalMatrix() : LocalMatrix();
        worldStamp_ = g_changeCount;
    }
    return cachedWorld_;
}

// The local origin is the pivot, so the matrix translation is the pivot's place in the world.
// Depth is a plain sum of localZ_, untouched by scale or rotation.
Vector3 Element::WorldPosition() const {
    const Affine m = WorldMatrix();
    float z = localZ_;
    for (const Element* p = parent_; p; p = p->parent_) z += p->localZ_;
    return {m.tx, m.ty, z};
}

// Brings the point into the parent's space, where SetLocalPosition expects it, and takes off the
// ancestors' depth. A top element needs no conversion.
void Element::SetWorldPosition(Vector3 p) {
    Vector2 local{p.x, p.y};
    float z = p.z;
    if (parent_) {
        local = parent_->WorldMatrix().Inverse().Apply(local);
        z -= parent_->WorldPosition().z;
    }
    SetLocalPosition({local.x, local.y, z});
}

// Goes round the rectangle from its minimum corner: (min, min), (min, max), (max, max), (max,
// min), in local axes before rotation.
void Element::WorldCorners(Vector2 out[4]) const {
    const Rect r = LocalRect();
    const Affine m = WorldMatrix();
    out[0] = m.Apply({r.xMin(), r.yMin()});
    out[1] = m.Apply({r.xMin(), r.yMax()});
    out[2] = m.Apply({r.xMax(), r.yMax()});
    out[3] = m.Apply({r.xMax(), r.yMin()});
}

// The axis-aligned box around the corners, so it grows with rotation: a 100 by 100 square turned
// by 45 degrees gives about 141 by 141.
Rect Element::WorldRect() const {
    Vector2 c[4];
    WorldCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x);
        x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y);
        y1 = std::max(y1, c[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Vector2 Element::LocalToWorld(Vector2 local) const { return WorldMatrix().Apply(local); }
Vector2 Element::WorldToLocal(Vector2 world) const { return WorldMatrix().Inverse().Apply(world); }

// Multiplies scales axis by axis and ignores rotation, so under a rotated parent with unequal
// scales it differs from what the matrix really does.
Vector3 Element::LossyScale() const {
    Vector3 s = localScale_;
    for (const Element* p = parent_; p; p = p->parent_) s = {s.x * p->localScale_.x, s.y * p->localScale_.y, s.z * p->localScale_.z};
    return s;
}

// Angles are added without wrapping: 200 under 200 gives 400, not 40.
float Element::WorldRotation() const {
    float r = rotation_;
    for (const Element* p = parent_; p; p = p->parent_) r += p->rotation_;
    return r;
}

Vector2 Element::CanvasSize() { return g_canvasSize; }
// Top elements take their size and anchor reference from the canvas, so both cached sizes and
// matrices become stale. No element's own version changes.
void Element::SetCanvasSize(Vector2 size) {
    g_canvasSize = size;
    ++g_changeCount;
    ++g_layoutChangeCount;
}

// ---------------------------------------------------------------- change tracking

void Element::Touch() {
    ++version_;
    ++g_changeCount;
    ++g_layoutChangeCount;
}

// Leaves the layout count alone, so animating a position does not force every size to be computed
// again.
void Element::TouchMoved() {
    ++version_;
    ++g_changeCount;
}

void Element::SetDirty() { Touch(); }

uint64_t Element::ChangeCount() { return g_changeCount; }
uint64_t Element::LayoutChangeCount() { return g_layoutChangeCount; }

// ---------------------------------------------------------------- destruction

void Destroy(Element* element) {
    if (!element || element->IsDestroyed()) return;
    SceneInternals::Defer(element);
}

void Destroy(Component* component) {
    if (!component || component->IsDestroyed()) return;
    SceneInternals::Defer(component);
}

void DestroyImmediate(Element* element) {
    // The extra check stops re-entry: a callback run during the teardown of this element may ask
    // to destroy it again.
    if (!element || element->IsDestroyed() || SceneInternals::IsDestroying(element)) return;
    SceneInternals::DestroyNow(element);
}

void DestroyImmediate(Component* component) {
    if (!component || component->IsDestroyed()) return;
    SceneInternals::DestroyNow(component);
}

}  // namespace engine
