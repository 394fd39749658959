#pragma once
// Scene files: content/scenes/<name>.json, one file per page or reusable template.
//
//   { "name": "Page", "active": true,
//     "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
//               "anchoredPosition": [0, 0], "sizeDelta": [0, 0], "localScale": [1, 1, 1],
//               "z": 0, "rotation": 0 },
//     "components": [ { "type": "Image", "enabled": true, "color": "#FFFFFFFF" },
//                     { "type": "Button", "target": "child/AnswerBtn_1:Image" } ],
//     "children": [ { "name": "child", ... },
//                   { "template": "AnswerButton", "name": "AnswerBtn_1", "rect": {...} } ] }
//
// - Every key of "rect" is optional; an element without "rect" keeps the defaults of Element.h
//   (the file's top element stretches over its parent).
// - A component entry names a type registered with ComponentRegistry; every other key (except
//   "type") is a member of its table (fields or read/write accessors, base tables included;
//   "enabled" is the Component table's accessor), set through the member's JSON reader.
// - A member holding an element or a component (a pointer to Element or to a component type) takes
//   a reference: null, "." (the file's top element) or a "/" separated path of child names from the
//   file's top element ("child/AnswerBtn_1"). For a component member the element's first component
//   that fits the member's type is taken; "path:TypeName" picks by table name instead. References
//   are resolved after the whole file (its templates included) is built.
// - A member holding a list of elements (std::vector<Element*>) takes a list of such paths; null
//   keeps an empty entry: "Shows": ["child/Badge", null, "child/Coin"].
// - A scene event member (SceneEvent.h) takes a list of calls, each a component reference and the
//   name of one of its methods: "onComplete": [{"target": "child/Badge:TweenScale", "method": "Do"}].
//   Without ":TypeName" the target is the element's first component that has the method.
// - {"template": "Name"} in "children" builds content/scenes/Name.json in that place; "name",
//   "active" and the keys of "rect" given beside it override the template's own.
//   As the value of an element member, {"template": "Name"} is the template itself, kept by the
//   SceneRoot (loaded once, detached), for code that instantiates it (list rows).
// - Failure (missing file, malformed JSON, unknown key, unknown component type, unknown member, a
//   value of the wrong type, a dangling reference, a template that fails): the load returns ONE
//   message "<file>: <element path>: <problem>" (file relative to the content root, e.g.
//   "scenes/Page.json", element path from the file's top element, e.g. "Page/child/AnswerBtn_1"),
//   logs it once as an error, and everything built so far is thrown away (no component of it had
//   any life-cycle call).
#include "engine/scene/Element.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneRoot;

struct SceneLoad {
    std::unique_ptr<Element> root;  // detached; null on failure
    std::string error;              // "" on success
    explicit operator bool() const { return root != nullptr; }
};

class SceneFiles {
public:
    // Folder holding scenes/ (and the rest of the content); default TQ_CONTENT_DIR.
    static void SetContentRoot(std::string dir);
    static const std::string& ContentRoot();
    // <content root>/scenes/<name>.json
    static std::string PathOf(std::string_view name);

    // Names of every scene file under <content root>/scenes (subfolders as "folder/Name"), sorted;
    // for checkers that load every shipped scene.
    static std::vector<std::string> List();

    // Reads and parses content/scenes/<name>.json and, in turn, every template it names, and keeps
    // the parsed documents for the next Load of each file, which then skips its read and parse
    // (once: a later load reads the file again). Meant for another thread while the program
    // starts; a file that cannot be read or parsed is left to the load, which reports it.
    static void Prefetch(std::string_view name);

    // Builds content/scenes/<name>.json into a detached tree. Template members are kept by
    // `templates` (SceneRoot::Current() when null; such members fail without one).
    static SceneLoad Load(std::string_view name, SceneRoot* templates = nullptr);
    // Builds from JSON already read; `fileLabel` names it in messages.
    static SceneLoad Parse(const nlohmann::json& data, std::string_view fileLabel, SceneRoot* templates = nullptr);
};

}  // namespace engine
