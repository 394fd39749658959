/*
 * Turns scene JSON into a detached element tree. A load by name takes a document read ahead by
 * Prefetch, or else reads the file, and hands it to FileBuilder::Build. Build works in two steps:
 * BuildElement makes the elements and components and queues every path it meets, then
 * ResolveReferences and ResolveLists look the paths up once the whole tree exists. A problem in
 * the data is thrown by Fail and comes back from Build as a message with no tree. Templates inside
 * a document run through the same steps, sharing one stack of open names.
 */
#include "engine/scene/SceneFile.h"

#include "engine/base/Log.h"
#include "engine/scene/Internals.h"
#include "engine/scene/SceneEvent.h"
#include "engine/scene/SceneRoot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

namespace engine {
namespace {

#ifdef TQ_CONTENT_DIR
std::string g_contentRoot = TQ_CONTENT_DIR;
#else
std::string g_contentRoot = "content";
#endif

using json = nlohmann::json;

// The one failure of a load; caught at the top and turned into the returned message.
struct LoadFailure {
    std::string message;
};

// Documents parsed ahead by Prefetch, by file path, each waiting for its first load.
std::mutex g_prefetchMutex;
// The key is the full path from PathOf, content root included, so a document read ahead under one
// content root is not found after SetContentRoot names another.
std::map<std::string, json> g_prefetched;

// Moves the document out and erases its entry, so one Prefetch serves one load. A template used
// twice in a scene comes from here the first time and from disk the second, unless it was
// prefetched again in between.
std::optional<json> TakePrefetched(const std::string& path) {
    std::lock_guard lock(g_prefetchMutex);
    auto it = g_prefetched.find(path);
    if (it == g_prefetched.end()) return std::nullopt;
    json data = std::move(it->second);
    g_prefetched.erase(it);
    return data;
}

// `error` may be null, as Prefetch passes it; the failure then shows only as an empty result.
std::optional<json> ReadJsonFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "file not found";
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::parse_error& e) {
        if (error) *error = std::string("malformed JSON: ") + e.what();
        return std::nullopt;
    }
}

// The names of the templates a document uses: {"template": "Name"} anywhere in it.
void CollectTemplateNames(const json& j, std::vector<std::string>& out) {
    if (j.is_object()) {
        // The key alone decides, so this finds both a template used as an element and one given to
        // a component member. The walk goes on into the same object afterwards.
        if (auto it = j.find("template"); it != j.end() && it->is_string()) out.push_back(it->get<std::string>());
        for (const auto& [key, value] : j.items()) CollectTemplateNames(value, out);
    } else if (j.is_array()) {
        for (const auto& value : j) CollectTemplateNames(value, out);
    }
}

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Keeps a name inside the scenes folder and in one spelling: "pages/Main" passes, while "", "/a",
// "a//b", "../a" and anything with a backslash are refused. It must run before the name becomes a
// file path.
bool NameIsSafe(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    // The bound is <= so that a trailing slash is seen. For "a/" the first round takes "a" and
    // sets start to 2, which equals the size; the second round then finds an empty part and
    // refuses the name.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

// A member waiting for its target. The raw component pointer stays good while the tree grows,
// since elements and components sit behind unique_ptrs and do not move when a child is attached.
struct Reference {
    Component* component;
    const meta::MemberInfo* member;
    std::string path;         // as written
    std::string elementPath;  // of the element holding the component, for messages
    std::string componentType;
};

// One wired call of a scene event, or one entry of an element list, waiting for its target.
struct ListReference {
    Component* component;
    const meta::MemberInfo* member;
    SceneEventBase* event;             // null for an element list
    std::vector<std::string> paths;    // as written ("" = an empty entry of an element list)
    std::vector<std::string> methods;  // scene events: the method of each call
    std::string elementPath;
    std::string componentType;
};

// The state of one document being built. A nested template gets a builder of its own with its own
// refs and listRefs, so its paths start at the template's root and are resolved before it joins
// the outer tree. Only templateStack and templates are handed on from builder to builder.
struct FileBuilder {
    std::string file;  // label for messages
    SceneRoot* templates;
    std::vector<std::string>* templateStack;  // names being built, for cycles
    std::vector<Reference> refs;
    std::vector<ListReference> listRefs;

    // Ends the build by throwing, and the checks rely on that: code after a failed test goes on to
    // use the value just tested. Build catches the throw.
    [[noreturn]] void Fail(const std::string& elementPath, const std::string& problem) const {
        throw LoadFailure{file + ": " + (elementPath.empty() ? "" : elementPath + ": ") + problem};
    }

    // Only the keys present are applied; the rest of the rect keeps what the element already has.
    // That lets a template use override a single value, such as the size, and keep the template's
    // anchors.
    void ReadRect(Element& e, const json& rect, const std::string& path) {
        if (!rect.is_object()) Fail(path, "\"rect\" must be an object, got " + std::string(rect.type_name()));
        for (auto it = rect.begin(); it != rect.end(); ++it) {
            const std::string& key = it.key();
            std::string err;
            auto vec2 = [&](auto setter) {
                Vector2 v;
                if (!meta::JsonValue<Vector2>::Read(it.value(), v, err)) Fail(path, "rect " + Quote(key) + ": " + err);
                (e.*setter)(v);
            };
            if (key == "anchorMin") vec2(&Element::SetAnchorMin);
            else if (key == "anchorMax") vec2(&Element::SetAnchorMax);
            else if (key == "pivot") vec2(&Element::SetPivot);
            else if (key == "anchoredPosition") vec2(&Element::SetAnchoredPosition);
            else if (key == "sizeDelta") vec2(&Element::SetSizeDelta);
            else if (key == "localScale") {
                Vector3 v;
                if (!meta::JsonValue<Vector3>::Read(it.value(), v, err)) Fail(path, "rect " + Quote(key) + ": " + err);
                // A scale given with two values gets z = 1, so [2, 3] becomes (2, 3, 1) and depth
                // is left unscaled.
                if (it.value().size() == 2) v.z = 1;
                e.SetLocalScale(v);
            } else if (key == "rotation" || key == "z") {
                float f = 0;
                if (!meta::JsonValue<float>::Read(it.value(), f, err)) Fail(path, "rect " + Quote(key) + ": " + err);
                if (key == "rotation") e.SetRotation(f);
                else {
                    // The z value is set through the whole local position, so x and y are read
                    // back first and passed in again.
                    Vector3 lp = e.LocalPosition();
                    e.SetLocalPosition({lp.x, lp.y, f});
                }
            } else {
                Fail(path, "unknown rect key " + Quote(key));
            }
        }
    }

    // A field is preferred to an accessor of the same name, but a static field does not hide an
    // instance accessor. Null means that nothing on the instance can be set under this name.
    const meta::MemberInfo* FindMember(const meta::TypeInfo& type, const std::string& name) {
        const meta::MemberInfo* m = type.FindField(name);
        if (!m || m->isStatic) m = type.FindAccessor(name);
        if (m && m->isStatic) m = nullptr;
        return m;
    }

    void ReadComponent(Element& e, const json& entry, const std::string& path) {
        if (!entry.is_object()) Fail(path, "a component must be an object, got " + std::string(entry.type_name()));
        auto typeIt = entry.find("type");
        if (typeIt == entry.end() || !typeIt->is_string()) Fail(path, "a component needs a \"type\" text");
        const std::string typeName = typeIt->get<std::string>();
        const ComponentRegistry::Entry* reg = ComponentRegistry::Find(typeName);
        if (!reg) Fail(path, "unknown component type " + Quote(typeName));
        // The component joins the element before its members are read, so a later Fail frees it
        // along with the tree. The tree is still detached, which keeps life-cycle calls away until
        // the members are filled in.
        Component* c = e.AddComponent(reg->create());
        const meta::TypeInfo& type = c->Type();
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const std::string& key = it.key();
            if (key == "type") continue;
            const meta::MemberInfo* m = FindMember(type, key);
            if (!m) Fail(path, typeName + " has no member " + Quote(key));
            const json& v = it.value();
            const std::string what = typeName + "." + key + ": ";
            // The order of these branches matters. Plain values have a JSON setter and are done at
            // once; events come next, because they have no setter at all; element lists and single
            // references need one and are filled from paths.
            if (m->setJson) {
                std::string err;
                if (!m->setJson(c, v, err)) Fail(path, what + err);
            } else if (SceneEventBase* event = EventMember(c, *m)) {
                ReadEvent(c, *m, event, v, path, what, typeName);
            } else if (m->type == typeid(std::vector<Element*>) && m->set) {
                ReadElementList(c, *m, v, path, what, typeName);
            } else if (m->objectLike && m->set) {
                if (v.is_null()) {
                    // Null is stored right away, since there is no path to look up.
                    m->set(c, std::any(static_cast<meta::Object*>(nullptr)));
                } else if (v.is_string()) {
                    // Only queued here: the path may lead to an element further down the document
                    // that has not been built yet.
                    refs.push_back({c, m, v.get<std::string>(), path, typeName});
                } else if (v.is_object() && v.contains("template")) {
                    SetTemplateMember(c, *m, v, path, what);
                } else {
                    Fail(path, what + "expected a reference (a path text or null), got " + std::string(v.type_name()));
                }
            } else {
                Fail(path, what + "a member of type " + m->typeName + " cannot be set from a scene file");
            }
        }
    }

    // An event member shows itself as an object with a getter and no setter. The getter hands out
    // the event living inside the component, so calls can be added to it in place. The pointer
    // form of any_cast gives null on another type instead of throwing.
    static SceneEventBase* EventMember(Component* c, const meta::MemberInfo& m) {
        if (!m.objectLike || m.set || !m.get) return nullptr;
        std::any v = m.get(c);
        auto* o = std::any_cast<meta::Object*>(&v);
        return o ? dynamic_cast<SceneEventBase*>(*o) : nullptr;
    }

    // [ { "target": "path[:TypeName]", "method": "Name" }, ... ]
    void ReadEvent(Component* c, const meta::MemberInfo& m, SceneEventBase* event, const json& v, const std::string& path,
                   const std::string& what, const std::string& typeName) {
        if (!v.is_array()) Fail(path, what + "expected a list of calls [{\"target\": \"path\", \"method\": \"Name\"}], got " + std::string(v.type_name()));
        // paths and methods run side by side: entry i of both belongs to call i, so every round of
        // the loop must add to both or fail.
        ListReference r{c, &m, event, {}, {}, path, typeName};
        for (size_t i = 0; i < v.size(); ++i) {
            const json& call = v[i];
            const std::string at = what + "call " + std::to_string(i) + ": ";
            if (!call.is_object()) Fail(path, at + "expected {\"target\": \"path\", \"method\": \"Name\"}");
            for (auto it = call.begin(); it != call.end(); ++it)
                if (it.key() != "target" && it.key() != "method") Fail(path, at + "unknown key " + Quote(it.key()));
            if (!call.contains("target") || !call["target"].is_string()) Fail(path, at + "needs a \"target\" path text");
            if (!call.contains("method") || !call["method"].is_string() || call["method"].get<std::string>().empty())
                Fail(path, at + "needs a \"method\" name");
            r.paths.push_back(call["target"].get<std::string>());
            r.methods.push_back(call["method"].get<std::string>());
        }
        // Set while reading, so that a call failing later at run time can be logged with the path
        // of this component's element.
        event->SetOwner(c);
        listRefs.push_back(std::move(r));
    }

    // [ "path", null, ... ]: null keeps an empty entry.
    void ReadElementList(Component* c, const meta::MemberInfo& m, const json& v, const std::string& path, const std::string& what,
                         const std::string& typeName) {
        if (!v.is_array()) Fail(path, what + "expected a list of element paths, got " + std::string(v.type_name()));
        ListReference r{c, &m, nullptr, {}, {}, path, typeName};
        for (const json& item : v) {
            // Null is kept as an empty path, and an empty text is refused below. So an empty path
            // in the queue can only mean a wanted gap, and the later entries keep their index.
            if (item.is_null()) r.paths.emplace_back();
            else if (item.is_string() && !item.get<std::string>().empty()) r.paths.push_back(item.get<std::string>());
            else Fail(path, what + "expected an element path or null, got " + item.dump());
        }
        listRefs.push_back(std::move(r));
    }

    // "." is the root of this document. An empty path gives null, although Element::Find would
    // return the element itself for it, so a reference with nothing before the colon is reported
    // and not tied to the root.
    Element* ResolvePath(Element& root, const std::string& path) {
        if (path == ".") return &root;
        return path.empty() ? nullptr : root.Find(path);
    }

    void ResolveLists(Element& root) {
        for (const ListReference& r : listRefs) {
            const std::string what = r.componentType + "." + r.member->name + ": ";
            if (!r.event) {
                std::vector<Element*> items;
                for (const std::string& p : r.paths) {
                    Element* e = p.empty() ? nullptr : ResolvePath(root, p);
                    // Only a real path that leads nowhere fails; a null entry goes into the list
                    // as a null pointer.
                    if (!p.empty() && !e) Fail(r.elementPath, what + "no element at " + Quote(p));
                    items.push_back(e);
                }
                if (!r.member->set(r.component, std::any(items))) Fail(r.elementPath, what + "cannot take an element list");
                continue;
            }
            for (size_t i = 0; i < r.paths.size(); ++i) {
                std::string path = r.paths[i], typeName;
                // Split at the last colon: "child/Badge:TweenScale" gives the path "child/Badge"
                // and the type "TweenScale". With a bare trailing colon the type stays empty, and
                // the component is chosen as if none had been written.
                if (auto colon = path.rfind(':'); colon != std::string::npos) {
                    typeName = path.substr(colon + 1);
                    path.resize(colon);
                }
                Element* target = ResolvePath(root, path);
                if (!target) Fail(r.elementPath, what + "no element at " + Quote(r.paths[i]));
                Component* c = nullptr;
                if (!typeName.empty()) {
                    // With a type written out, that component is taken whether or not it has the
                    // method. A missing method does not fail the load; it is left for CheckWiring
                    // and the log.
                    c = target->GetComponent(std::string_view(typeName));
                    if (!c) Fail(r.elementPath, what + "element " + Quote(path) + " has no component " + typeName);
                } else {
                    // The first component that has the method; else the first one, for the checker to report.
                    for (auto& comp : target->Components())
                        if (SceneEventBase::MethodOf({comp.get(), r.methods[i]})) {
                            c = comp.get();
                            break;
                        }
                    if (!c && !target->Components().empty()) c = target->Components().front().get();
                    if (!c) Fail(r.elementPath, what + "element " + Quote(path) + " has no component to call");
                }
                r.event->AddCall(c, r.methods[i]);
            }
        }
    }

    // Sets the member at once, without queueing, because the template is a finished tree of its
    // own. The member gets a plain pointer to the element that the SceneRoot holds, not a copy, so
    // components naming the same template can share it.
    void SetTemplateMember(Component* c, const meta::MemberInfo& m, const json& v, const std::string& path, const std::string& what) {
        // The caller has made sure that "template" exists, which operator[] on a const json
        // requires. A size of 1 then rules out any other key.
        if (v.size() != 1 || !v["template"].is_string()) Fail(path, what + "expected {\"template\": \"Name\"}");
        const std::string name = v["template"].get<std::string>();
        SceneRoot* root = templates ? templates : SceneRoot::Current();
        if (!root) Fail(path, what + "template " + Quote(name) + " needs a SceneRoot to keep it");
        if (!NameIsSafe(name)) Fail(path, what + "bad template name " + Quote(name));
        std::string err;
        Element* t = SceneInternals::TemplateQuiet(*root, name, err);
        if (!t) Fail(path, what + "template " + Quote(name) + ": " + err);
        if (!m.set(c, std::any(static_cast<meta::Object*>(t))))
            Fail(path, what + "a template element does not fit a member of type " + m.typeName);
    }

    std::unique_ptr<Element> BuildElement(const json& j, const std::string& parentPath, bool top, size_t index = 0);

    std::unique_ptr<Element> BuildTemplateUse(const json& j, const std::string& parentPath) {
        const json& nameValue = j["template"];
        const std::string here = parentPath.empty() ? "(template)" : parentPath;
        if (!nameValue.is_string()) Fail(here, "\"template\" must be a text");
        const std::string name = nameValue.get<std::string>();
        // The place of this use in messages: under "Page", a use of "Row" is "Page/Row", or
        // "Page/First" when it carries the name "First".
        const std::string usePath = parentPath.empty() ? name : parentPath + "/" + (j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : name);
        // A use may rename, switch or place the template's root but not add to it, so "components"
        // and "children" are refused here.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "template" && it.key() != "name" && it.key() != "active" && it.key() != "rect")
                Fail(usePath, "key " + Quote(it.key()) + " is not allowed beside \"template\"");
        if (!NameIsSafe(name)) Fail(usePath, "bad template name " + Quote(name));
        // The stack holds the names now being built, outermost first. If A uses B and B uses A,
        // the stack is [A, B] when the second A is met, and the load stops there with a message
        // instead of recursing without end. Using B twice side by side is fine, since its name is
        // popped in between.
        for (auto& open : *templateStack)
            if (open == name) Fail(usePath, "template " + Quote(name) + " contains itself");
        templateStack->push_back(name);
        SceneLoad inner = LoadNamed(name, templates, templateStack);
        // Reached after a failed load too, because Build returns problems in the data as a message
        // and does not let them through as exceptions.
        templateStack->pop_back();
        if (!inner) Fail(usePath, "template " + Quote(name) + ": " + inner.error);
        std::unique_ptr<Element> e = std::move(inner.root);
        // The overrides come after the template's own references are resolved, so a new name
        // cannot break paths inside it. Paths in the outer document are resolved later and must
        // use the new name.
        if (j.contains("name")) {
            if (!j["name"].is_string()) Fail(usePath, "\"name\" must be a text");
            e->SetName(j["name"].get<std::string>());
        }
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) Fail(usePath, "\"active\" must be true or false");
            e->SetActive(j["active"].get<bool>());
        }
        if (j.contains("rect")) ReadRect(*e, j["rect"], usePath);
        return e;
    }

    static SceneLoad LoadNamed(std::string_view name, SceneRoot* templates, std::vector<std::string>* stack);
    static SceneLoad Build(const json& data, std::string_view label, SceneRoot* templates, std::vector<std::string>* stack);

    void ResolveReferences(Element& root) {
        for (const Reference& r : refs) {
            const std::string what = r.componentType + "." + r.member->name + ": ";
            std::string path = r.path, typeName;
            if (auto colon = path.rfind(':'); colon != std::string::npos) {
                typeName = path.substr(colon + 1);
                path.resize(colon);
            }
            Element* target = nullptr;
            if (path == ".") target = &root;
            else if (!path.empty()) target = root.Find(path);
            if (!target) Fail(r.elementPath, what + "no element at " + Quote(r.path));
            if (!typeName.empty()) {
                Component* c = target->GetComponent(std::string_view(typeName));
                if (!c) Fail(r.elementPath, what + "element " + Quote(path) + " has no component " + typeName);
                if (!r.member->set(r.component, std::any(static_cast<meta::Object*>(c))))
                    Fail(r.elementPath, what + typeName + " does not fit a member of type " + r.member->typeName);
                continue;
            }
            // Without a type the member itself decides: set refuses an object that does not fit.
            // The element is offered first, then its components in order. For a member that takes
            // an Image, the element is refused and the first Image on it is stored; a second one
            // needs another way to be named.
            if (r.member->set(r.component, std::any(static_cast<meta::Object*>(target)))) continue;
            bool done = false;
            for (auto& c : target->Components())
                if (r.member->set(r.component, std::any(static_cast<meta::Object*>(c.get())))) {
                    done = true;
                    break;
                }
            if (!done) Fail(r.elementPath, what + "element " + Quote(r.path) + " has no component of type " + r.member->typeName);
        }
    }
};

std::unique_ptr<Element> FileBuilder::BuildElement(const json& j, const std::string& parentPath, bool top, size_t index) {
    // A nameless element is named by its place among its siblings in messages.
    const std::string here = parentPath.empty() ? "(top element)" : parentPath + "/[" + std::to_string(index) + "]";
    if (!j.is_object()) Fail(here, "an element must be an object, got " + std::string(j.type_name()));
    // Tested before the name, since a template use may go without one.
    if (j.contains("template")) return BuildTemplateUse(j, parentPath);
    auto nameIt = j.find("name");
    if (nameIt == j.end()) Fail(here, "an element needs a \"name\"");
    if (!nameIt->is_string()) Fail(here, "\"name\" must be a text, got " + std::string(nameIt->type_name()));
    const std::string name = nameIt->get<std::string>();
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;

    // A top element stretches over the canvas, while a child starts centred at 100 × 100. The root
    // of a template is built as a top element too, so it keeps the stretched rect as a child
    // unless its "rect" or the place using it says otherwise.
    std::unique_ptr<Element> e = top ? Element::CreateDetached(name) : std::make_unique<Element>(name);
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        if (key == "name" || key == "components" || key == "children") continue;
        if (key == "active") {
            if (!it->is_boolean()) Fail(path, "\"active\" must be true or false, got " + std::string(it->type_name()));
            e->SetActive(it->get<bool>());
        } else if (key == "rect") {
            ReadRect(*e, *it, path);
        } else {
            Fail(path, "unknown key " + Quote(key));
        }
    }
    if (auto it = j.find("components"); it != j.end()) {
        if (!it->is_array()) Fail(path, "\"components\" must be an array");
        for (auto& entry : *it) ReadComponent(*e, entry, path);
    }
    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array()) Fail(path, "\"children\" must be an array");
        // Each child is built with its whole subtree before it is attached. If one fails, the
        // unique_ptrs free all that was made so far.
        for (size_t i = 0; i < it->size(); ++i) e->AddChild(BuildElement((*it)[i], path, false, i));
    }
    return e;
}

SceneLoad FileBuilder::Build(const json& data, std::string_view label, SceneRoot* templates, std::vector<std::string>* stack) {
    FileBuilder b{std::string(label), templates, stack, {}, {}};
    std::unique_ptr<Element> root;
    try {
        root = b.BuildElement(data, "", true);
        // Both steps need the finished tree, as a path may lead to any element in it. They look
        // from this document's root and not from the element that holds the component.
        b.ResolveReferences(*root);
        b.ResolveLists(*root);
    } catch (const LoadFailure& f) {
        // The half-built tree is freed on return, so a caller gets either a whole tree or a
        // message.
        return {nullptr, f.message};
    } catch (const std::exception& ex) {
        return {nullptr, b.file + ": " + ex.what()};
    }
    return {std::move(root), {}};
}

SceneLoad FileBuilder::LoadNamed(std::string_view name, SceneRoot* templates, std::vector<std::string>* stack) {
    const std::string label = "scenes/" + std::string(name) + ".json";
    if (!NameIsSafe(name)) return {nullptr, label + ": bad scene name"};
    const std::string path = SceneFiles::PathOf(name);
    // A prefetched document wins over the file on disk, so an edit made after Prefetch is not seen
    // by the next load.
    std::optional<json> data = TakePrefetched(path);
    std::string error;
    if (!data) data = ReadJsonFile(path, &error);
    if (!data) return {nullptr, label + ": " + error};
    return Build(*data, label, templates, stack);
}

}  // namespace

void SceneFiles::SetContentRoot(std::string dir) { g_contentRoot = std::move(dir); }
const std::string& SceneFiles::ContentRoot() { return g_contentRoot; }
std::string SceneFiles::PathOf(std::string_view name) { return g_contentRoot + "/scenes/" + std::string(name) + ".json"; }

void SceneFiles::Prefetch(std::string_view name) {
    std::vector<std::string> todo{std::string(name)};
    std::set<std::string> seen;
    while (!todo.empty()) {
        const std::string next = std::move(todo.back());
        todo.pop_back();
        if (!NameIsSafe(next) || !seen.insert(next).second) continue;
        const std::string path = PathOf(next);
        std::optional<json> data = ReadJsonFile(path, nullptr);
        if (!data) continue;
        CollectTemplateNames(*data, todo);
        // Locked only to store the result. Reading and parsing happen outside the lock, so a load
        // on another thread does not wait for them.
        std::lock_guard lock(g_prefetchMutex);
        g_prefetched[path] = std::move(*data);
    }
}

std::vector<std::string> SceneFiles::List() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    const fs::path dir = fs::path(g_contentRoot) / "scenes";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return names;
    // The error_code forms do not throw; an error while stepping ends the walk, and the names
    // found up to then are returned.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
        // Gives the name that Load takes: scenes/pages/Main.json becomes "pages/Main".
        // generic_string writes "/" on every platform, which matters because NameIsSafe refuses
        // backslashes.
        fs::path rel = fs::relative(it->path(), dir, ec);
        rel.replace_extension();
        names.push_back(rel.generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

SceneLoad SceneInternals::LoadQuiet(std::string_view name, SceneRoot* templates) {
    // The scene's own name opens the stack, so a scene that uses itself as a template is caught at
    // the first use.
    std::vector<std::string> stack{std::string(name)};
    return FileBuilder::LoadNamed(name, templates, &stack);
}

SceneLoad SceneFiles::Load(std::string_view name, SceneRoot* templates) {
    SceneLoad r = SceneInternals::LoadQuiet(name, templates);
    if (!r) log::Error("{}", r.error);
    return r;
}

SceneLoad SceneFiles::Parse(const nlohmann::json& data, std::string_view fileLabel, SceneRoot* templates) {
    // Parsed data has no scene name to put on the stack, so it starts empty. Templates add their
    // names as they open, and one that contains itself is still caught on its second opening.
    std::vector<std::string> stack;
    SceneLoad r = FileBuilder::Build(data, fileLabel, templates, &stack);
    if (!r) log::Error("{}", r.error);
    return r;
}

}  // namespace engine
