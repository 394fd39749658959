/*
 * Walks an element tree, pairs its bindings with the context they would read from, and tries each
 * lookup through BindingCore directly, bypassing the ModelView caches. CheckFolder feeds names to
 * CheckFile, which loads a tree and hands it to CheckTree, where a Checker collects the problems.
 * Lists lead from a page into their item templates, so CheckBinding and CheckItemTemplate call
 * each other recursively. Findings are returned as data, and a failing binding does not stop the
 * rest.
 */
#include "game/ui/SceneCheck.h"

#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "game/ui/Bindings.h"
#include "game/ui/ComponentContext.h"
#include "game/ui/ViewItemCollectionBinding.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace UIBinding {

namespace {

// State of one CheckTree run. The out member is a reference to the caller's vector, which must
// outlive the checker.
struct Checker {
    std::string file;
    std::vector<BindingProblem>& out;
    // Keeps the sample items alive while their templates are checked.
    std::vector<std::shared_ptr<ItemContext>> samples;
    // Used as a stack of the templates now being descended into; it ends the recursion when a
    // template contains a list that shows the same template.
    std::vector<const engine::Element*> templatesInProgress;

    void Report(const BaseBinding* b, const std::string& path, const std::string& problem) {
        out.push_back({file, b->element() ? b->element()->HierarchyPath() : "?", path, problem});
    }

    // Drops leading slashes only: "//Hero/Name" becomes "Hero/Name", and a path made of nothing
    // but slashes becomes empty.
    static std::string Stripped(const std::string& path) {
        size_t n = 0;
        while (n < path.size() && path[n] == '/') ++n;
        return path.substr(n);
    }

    // Whether the found property is of a kind the binding shows.
    static bool Accepts(const BaseBinding* b, Property<>* p) {
        // The first matching cast decides, and the casts also match derived bindings, so the order
        // of these tests matters.
        if (dynamic_cast<const TextBinding*>(b) || dynamic_cast<const StringBinding*>(b)) return BaseBinding::IsTextKind(p);
        if (dynamic_cast<const NumericBinding*>(b)) return BaseBinding::IsNumericKind(p);
        if (dynamic_cast<const BooleanBinding*>(b)) return dynamic_cast<Property<bool>*>(p) || BaseBinding::IsTextKind(p);
        if (dynamic_cast<const ColorBinding*>(b)) return dynamic_cast<Property<engine::Color>*>(p) != nullptr;
        if (dynamic_cast<const IndexActiveBinding*>(b)) return dynamic_cast<Property<int32_t>*>(p) != nullptr;
        if (dynamic_cast<const Vector2Binding*>(b)) return dynamic_cast<Property<engine::Vector2>*>(p) != nullptr;
        if (dynamic_cast<const Vector3Binding*>(b)) return dynamic_cast<Property<engine::Vector3>*>(p) != nullptr;
        // Binding kinds without a rule above accept whatever property was found; for them just a
        // failed lookup is reported.
        return true;
    }

    // Looks up the stripped path but reports the raw one, so the message shows the text as it
    // stands in the binding.
    void CheckProperty(const BaseBinding* b, IContext* ctx, const std::string& rawPath, const std::string& processed) {
        const std::string path = Stripped(rawPath);
        Property<>* p = BindingCore::FindProperty(ctx, path, processed);
        if (!p) {
            Report(b, rawPath, "no property");
            return;
        }
        if (!Accepts(b, p)) Report(b, rawPath, "a " + p->Type().Name() + " cannot be shown by " + b->Type().Name());
    }

    // Picks the lookup by binding kind. Exceptions from BindingCore or from a nested template
    // check become a problem on this binding, which lets the caller's loop go on to the next one.
    void CheckBinding(BaseBinding* b, IContext* ctx) {
        try {
            if (auto* list = dynamic_cast<ItemCollectionBinding*>(b)) {
                if (list->Path.empty()) return Report(b, "", "Path Is Null");
                Collection<>* c = BindingCore::Find<Collection<>*>(ctx, Stripped(list->Path), &BindingCore::NodeToCollection);
                if (!c) return Report(b, list->Path, "no collection");
                if (auto* view = dynamic_cast<ViewItemCollectionBinding*>(b)) CheckItemTemplate(view, c);
                return;
            }
            // Tested ahead of SingleBinding because an empty path is allowed here, while that
            // branch reports it.
            if (auto* text = dynamic_cast<TextBinding*>(b)) {
                if (text->Path.empty()) return;  // only localises its format
                return CheckProperty(b, ctx, text->Path, text->ProcessedPath);
            }
            if (auto* single = dynamic_cast<SingleBinding*>(b)) {
                if (single->Path.empty()) return Report(b, "", "Path Is Null");
                CheckProperty(b, ctx, single->Path, single->ProcessedPath);
                if (auto* bounds = dynamic_cast<CustomBoundsNumericBinding*>(b)) {
                    // The bounds are optional: an empty path means no lookup, not a problem. They
                    // have no processed path, so an empty one is passed.
                    if (!bounds->MinPath.empty()) CheckProperty(b, ctx, bounds->MinPath, "");
                    if (!bounds->MaxPath.empty()) CheckProperty(b, ctx, bounds->MaxPath, "");
                }
                return;
            }
            if (auto* command = dynamic_cast<CommandBinding*>(b)) {
                if (command->Path.empty()) return Report(b, "", "Path Is Null");
                const std::string path = Stripped(command->Path);
                // Starts as true so that a command of none of the three kinds below is not
                // reported.
                bool found = true;
                if (dynamic_cast<ActionBinding*>(b)) found = static_cast<bool>(BindingCore::Find<Action>(ctx, path, &BindingCore::NodeToAction));
                else if (dynamic_cast<FuncBinding*>(b)) found = static_cast<bool>(BindingCore::Find<Func>(ctx, path, &BindingCore::NodeToFunc));
                else if (dynamic_cast<ParamsActionBinding*>(b))
                    found = static_cast<bool>(BindingCore::Find<ParamsAction>(ctx, path, &BindingCore::NodeToParamsAction));
                if (!found) Report(b, command->Path, "no command");
            }
        } catch (const std::exception& e) {
            Report(b, "", e.what());
        }
    }

    // A view set on the binding itself wins over the one found among its parents.
    static ModelView* ViewOf(BaseBinding* b) {
        if (b->ModelView) return b->ModelView;
        return b->element() ? b->element()->GetComponentInParent<ModelView>(true) : nullptr;
    }

    // A root view whose Context is still null is judged by its DefaultContext, so a tree can be
    // checked before a context has been assigned.
    static IContext* ContextOf(ModelView* mv) {
        if (!mv) return nullptr;
        if (mv->Context) return mv->Context;
        if (auto* root = dynamic_cast<RootModelView*>(mv)) return root->DefaultContext;
        return nullptr;
    }

    // The bindings of a tree whose view model is `ctx` when their nearest model view is `owner`
    // (or none at all, for a template that gets its item model view at insertion).
    void CheckBindingsOf(engine::Element* root, ModelView* owner, IContext* ctx) {
        for (BaseBinding* b : root->GetComponentsInChildren<BaseBinding>(true)) {
            ModelView* mv = ViewOf(b);
            // Bindings under another model view, such as a nested item view, are left out, since
            // ctx is not what they would read. With a null owner, the bindings that have no view
            // at all are the ones checked.
            if (mv != owner) continue;
            CheckBinding(b, ctx);
        }
    }

    void CheckItemTemplate(ViewItemCollectionBinding* list, Collection<>* c) {
        engine::Element* t = list->Template;
        if (!t) {
            if (list->TemplatePath.empty()) Report(list, list->Path, "Template is Null");
            return;  // a template by name needs the game's loader; nothing to check here
        }
        // Only templates still in progress are skipped. Two lists sharing a template each check
        // it, because their collections may hold different item types.
        if (std::find(templatesInProgress.begin(), templatesInProgress.end(), t) != templatesInProgress.end()) return;
        auto sample = c->MakeSampleItem();
        if (!sample) return;  // items need arguments: checked where the page builds them
        samples.push_back(sample);
        templatesInProgress.push_back(t);
        // Must come before the model view and the bindings are fetched, so that both are read from
        // the prepared tree.
        PrepareAuthoredTree(t);
        ModelView* itemView = t->GetComponent<ModelView>();
        CheckBindingsOf(t, itemView, sample.get());
        templatesInProgress.pop_back();
    }

    // Checks bindings under non-item views directly; item templates are reached from there through
    // CheckBinding when it meets a list.
    void CheckPage(engine::Element* root) {
        PrepareAuthoredTree(root);
        for (BaseBinding* b : root->GetComponentsInChildren<BaseBinding>(true)) {
            ModelView* mv = ViewOf(b);
            if (!mv) {
                Report(b, "", "no model view above the binding");
                continue;
            }
            if (dynamic_cast<ItemModelView*>(mv)) continue;  // item views: checked through their lists
            IContext* ctx = ContextOf(mv);
            if (!ctx) {
                Report(b, "", "the model view has no context");
                continue;
            }
            CheckBinding(b, ctx);
        }
    }
};

}  // namespace

// Empty parts are left out. File "scenes/Shop.json", element "Shop/Title", path "Name" and problem
// "no property" give: scenes/Shop.json: Shop/Title: "Name": no property.
std::string BindingProblem::Describe() const {
    std::string text = file;
    if (!element.empty()) text += ": " + element;
    if (!path.empty()) text += ": \"" + path + "\"";
    return text + ": " + problem;
}

// A null root yields an empty result, the same as a tree without problems.
std::vector<BindingProblem> SceneCheck::CheckTree(engine::Element* root, const std::string& file) {
    std::vector<BindingProblem> out;
    if (!root) return out;
    Checker checker{file, out, {}, {}};
    checker.CheckPage(root);
    return out;
}

std::vector<BindingProblem> SceneCheck::CheckFile(const std::string& name, engine::SceneRoot& scenes) {
    const std::string label = "scenes/" + name + ".json";
    engine::SceneLoad load = engine::SceneFiles::Load(name, &scenes);
    if (!load) {
        // The loader's message starts with the file already.
        std::string why = load.error;
        // Describe puts the file in front again, so the label and the two characters of ": " are
        // cut here to avoid printing it twice.
        if (why.rfind(label + ": ", 0) == 0) why.erase(0, label.size() + 2);
        return {{label, "", "", why}};
    }
    // The tree belongs to load and lives until this returns; the problems hold copied strings, so
    // they may outlast it.
    return CheckTree(load.root.get(), label);
}

std::vector<BindingProblem> SceneCheck::CheckFolder(engine::SceneRoot& scenes, int* checked) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path folder = fs::path(engine::SceneFiles::ContentRoot()) / "scenes";
    // Subfolders are not entered. A folder that cannot be opened sets ec and ends the loop, giving
    // no problems and a count of 0.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".json") names.push_back(it->path().stem().string());
    // Directory iteration has no defined order; sorting keeps the report the same between runs.
    std::sort(names.begin(), names.end());
    std::vector<BindingProblem> out;
    for (const auto& name : names) {
        auto found = CheckFile(name, scenes);
        out.insert(out.end(), found.begin(), found.end());
    }
    // Counts the files tried, including those that failed to load.
    if (checked) *checked = static_cast<int>(names.size());
    return out;
}

}  // namespace UIBinding
