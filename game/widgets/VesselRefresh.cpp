/*
 * Gathers tagged elements under a root into an ordered list of keys and elements, then writes
 * those elements, or components found on them, into equally named members of an object. ReBuild
 * drives the search through FindVessel and Collect and files the result in the pair list;
 * SetRefres, GetElement and GetComponent work from that list alone. A finder therefore has to be
 * built before it is asked or used to fill, and built again when the tags change.
 */
#include "game/widgets/VesselRefresh.h"

#include "engine/base/Log.h"
#include "engine/scene/SceneWalk.h"

using engine::Element;
using engine::meta::Access;
using engine::meta::MemberInfo;
using engine::meta::Object;
using engine::meta::Scope;
using engine::meta::TypeInfo;

// ---------------------------------------------------------------- tags

const TypeInfo& VesselNode::StaticType() {
    static const auto type = TypeInfo::Make<VesselNode, engine::Component>("VesselNode");
    return type;
}

const TypeInfo& VesselRefresh::StaticType() {
    static const auto type = TypeInfo::Make<VesselRefresh, engine::Component>("VesselRefresh")
        .Field("key", &VesselRefresh::key)
        .Accessor<VesselRefresh>("Key", &VesselRefresh::Key)
        .Method("Reset", &VesselRefresh::Reset);
    return type;
}

void VesselRefresh::Reset() {
    // A tag without an element keeps the key it had.
    if (element()) key = element()->Name();
}

VesselRefreshFinder VesselRefresh::Finder(Element* trans, const std::string& name) {
    return VesselRefreshFinder(trans, name);
}

VesselRefreshFinder VesselRefresh::FillFromTags(engine::Component& page) {
    // A page without an element gives a finder with no pairs, and SetRefres then changes nothing.
    VesselRefreshFinder finder = Finder(page.element(), "");
    finder.SetRefres(&page);
    return finder;
}

// ---------------------------------------------------------------- finder

std::string DescribeObject(const Object* obj) {
    if (!obj) return "null";
    // Type() is virtual, so the log names the object's real class even when the caller holds a
    // base pointer.
    if (auto* c = dynamic_cast<const engine::Component*>(obj)) {
        const std::string owner = c->element() ? c->element()->Name() : std::string("?");
        return owner + " (" + obj->Type().Name() + ")";
    }
    if (auto* e = dynamic_cast<const Element*>(obj)) return e->HierarchyPath();
    return obj->Type().Name();
}

namespace {
std::string PathOf(const Element* e) { return e ? e->HierarchyPath() : std::string("null"); }
}  // namespace

VesselRefreshFinder::VesselRefreshFinder(std::string name) : Name(std::move(name)) {}

VesselRefreshFinder::VesselRefreshFinder(Element* tra, std::string name) : Name(std::move(name)) { ReBuild(tra); }

void VesselRefreshFinder::ReBuild(Element* tra) {
    // Must be set before the search: Collect compares against it to let the root through even when
    // the root carries a VesselNode itself.
    CurrNode = tra;
    pairs.clear();  // a rebuild starts afresh: the old tags may be gone
    engine::SceneWalkGuard walk;  // tags found early stay readable if a later activation destroys them
    for (VesselRefresh* tag : FindVessel(tra)) {
        // Checked only after the whole search, because activating a later element can destroy a
        // tag that was collected earlier.
        if (tag->IsDestroyed() || !tag->element() || tag->element()->IsDestroyed()) {
            engine::log::Error("{}: the tag of {} was destroyed while the finder searched; it is skipped", Name,
                               tag->element() ? PathOf(tag->element()) : std::string("an element"));
            continue;
        }
        const std::string& key = tag->Key();
        // Tags arrive parents first, so a key on a row's root wins over the same key on one of its
        // children.
        if (const Pair* first = Lookup(key)) {
            engine::log::Error("{}: key \"{}\" is on both {} and {}; the first one is kept", Name, key,
                               PathOf(first->second), PathOf(tag->element()));
            continue;
        }
        pairs.emplace_back(key, tag->element());
    }
    // Also set when tra is null or has no tags: it tells that a build ran, not that there are
    // pairs.
    Builed = true;
}

std::vector<VesselRefresh*> VesselRefreshFinder::FindVessel(Element* tra) {
    std::vector<VesselRefresh*> out;
    // This guard ends with the function. A caller that goes on reading the returned tags holds its
    // own around the call, as ReBuild does.
    engine::SceneWalkGuard walk;
    Collect(tra, out);
    return out;
}

void VesselRefreshFinder::Collect(Element* tra, std::vector<VesselRefresh*>& out) {
    if (!tra) return;
    if (tra->IsDestroyed()) {
        engine::log::Error("{}: {} was destroyed while the finder searched; it is skipped", Name, tra->Name());
        return;
    }
    // A nested row manages its own tags.
    if (tra != CurrNode && tra->GetComponent<VesselNode>()) return;

    // An element is switched on before its children are visited and off again after them, so the
    // elements from the search root down are switched on while a descendant is searched.
    const bool wasInactive = !tra->ActiveSelf();
    if (wasInactive) tra->SetActive(true);
    // Asked a second time because SetActive runs component code that may have destroyed this very
    // element.
    if (tra->IsDestroyed()) {
        engine::log::Error("{}: {} was destroyed while the finder searched; it is skipped", Name, tra->Name());
        return;
    }
    for (VesselRefresh* tag : tra->GetComponents<VesselRefresh>()) out.push_back(tag);
    // With A holding B and D, and B holding C, the order is A, B, C, D.
    for (Element* child : tra->Children()) Collect(child, out);
    if (wasInactive && !tra->IsDestroyed()) tra->SetActive(false);
}

// The pointer leads into the pair list and is good only until the next ReBuild.
const VesselRefreshFinder::Pair* VesselRefreshFinder::Lookup(const std::string& key) const {
    for (const Pair& p : pairs)
        if (p.first == key) return &p;
    return nullptr;
}

void VesselRefreshFinder::SetRefres(Object* obj) {
    if (!obj) return;
    const TypeInfo& type = obj->Type();
    for (const Pair& item : pairs) {
        // A field is preferred; the accessor of the same name is tried only when no field took the
        // element. The log line below says that the object has no fitting member for the key.
        if (SetField(obj, type, item)) continue;
        if (SetProperty(obj, type, item)) continue;
        engine::log::Error("{} 不包含 {} ： {} 字段，请检查。", DescribeObject(obj), PathOf(item.second), item.first);
    }
}

// False means that the member does not fit or its setter refused, which lets SetRefres go on to
// the next candidate or log the key.
bool VesselRefreshFinder::Store(Object* obj, const MemberInfo* member, Element* element) {
    if (!member || member->isStatic || !member->Writable() || !member->objectLike) return false;
    const TypeInfo* wanted = member->ObjectType();
    if (!wanted) return false;
    // The question is whether an Element can stand where the member's type is wanted, so a member
    // of a base type of Element gets the element too. Both branches wrap an Object pointer because
    // std::any hands back only the exact type put in.
    if (Element::StaticType().IsA(*wanted)) return member->set(obj, std::any(static_cast<Object*>(element)));
    if (!wanted->IsA(engine::Component::StaticType())) return false;  // neither an element nor a component
    engine::Component* component = element ? element->GetComponent(*wanted) : nullptr;
    // A missing component is passed on as null, not skipped, so the setter's answer decides.
    return member->set(obj, std::any(static_cast<Object*>(component)));
}

bool VesselRefreshFinder::SetField(Object* obj, const TypeInfo& type, const Pair& item) {
    const Access nonPublic = Access::NonPublic, isPublic = Access::Public;
    // Non-public fields are looked up first, public ones only when that finds nothing usable.
    const MemberInfo* member = type.FindField(item.first, &nonPublic, Scope::Instance);
    if (!member || !member->isField) member = type.FindField(item.first, &isPublic, Scope::Instance);
    if (!member || !member->isField) return false;
    return Store(obj, member, item.second);
}

bool VesselRefreshFinder::SetProperty(Object* obj, const TypeInfo& type, const Pair& item) {
    const Access nonPublic = Access::NonPublic, isPublic = Access::Public;
    const MemberInfo* member = type.FindAccessor(item.first, &nonPublic, Scope::Instance);
    // A non-public accessor without a setter also gives way to a public one of the same name.
    if (!member || member->isField || !member->Writable()) member = type.FindAccessor(item.first, &isPublic, Scope::Instance);
    if (!member || member->isField) return false;
    return Store(obj, member, item.second);
}

Element* VesselRefreshFinder::GetElement(const std::string& key) const {
    if (const Pair* p = Lookup(key)) return p->second;
    engine::log::Error("{}", Name + " 中不存在 key:" + key);
    return nullptr;
}

engine::Component* VesselRefreshFinder::GetComponent(const std::string& key, const TypeInfo& kind) const {
    const Pair* p = Lookup(key);
    if (!p) {
        engine::log::Error("{}", Name + " 中不存在 key:" + key);
        return nullptr;
    }
    // An unknown key has been logged by now; an error from here on means that the element is known
    // but lacks this kind of component.
    engine::Component* c = p->second ? p->second->GetComponent(kind) : nullptr;
    if (!c) engine::log::Error("{}", Name + " 中不存在 " + kind.Name());
    return c;
}
