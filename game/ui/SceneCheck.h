#pragma once
// The scene checker: loads scene files and reports every binding whose path does not resolve
// against the view model it will see (a typo in a path is an error, not a silently blank label).
//
// A page's bindings are resolved against its root model view's context (the page component);
// the bindings of an item-view template are resolved against a fresh item of the collection the
// list shows, for every list that names the template.
#include "engine/scene/Element.h"

#include <string>
#include <vector>

namespace engine {
class SceneRoot;
}

namespace UIBinding {

struct BindingProblem {
    std::string file;     // "scenes/Page.json"
    std::string element;  // "Page/child/LevelText"
    std::string path;     // the binding's path ("" for a file that does not load)
    std::string problem;

    std::string Describe() const;
};

class SceneCheck {
public:
    // Checks a loaded tree (detached or live). Runs the authoring steps on it first.
    static std::vector<BindingProblem> CheckTree(engine::Element* root, const std::string& file);
    // Loads content/scenes/<name>.json with `scenes` keeping its templates, and checks it; a file
    // that does not load is one problem.
    static std::vector<BindingProblem> CheckFile(const std::string& name, engine::SceneRoot& scenes);
    // Every *.json of <content root>/scenes, in name order. `checked` receives the number of files.
    static std::vector<BindingProblem> CheckFolder(engine::SceneRoot& scenes, int* checked = nullptr);
};

}  // namespace UIBinding
