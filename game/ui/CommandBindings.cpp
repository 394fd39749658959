// The collection, command and model-view bindings.
#include "game/ui/BindingHelpers.h"

#include "engine/base/Log.h"
#include "game/ui/ComponentContext.h"
#include "game/ui/Utils.h"

namespace UIBinding {

using engine::meta::Access;
using engine::meta::TypeInfo;
using namespace binding_detail;

// ---------------------------------------------------------------- collections

const TypeInfo& ItemCollectionBinding::StaticType() {
    static const auto type = TypeInfo::Make<ItemCollectionBinding, SingleBinding>("ItemCollectionBinding");
    return type;
}

void ItemCollectionBinding::OnValidate() {
    if (Path.empty()) {
        engine::log::Error("Path Is Null \n{0}", Utils::GetDisplayHierarchy(element()));
        return;
    }
    Path = Trim(Path);
    // A path without a dot names a member of the context itself, so "Items" gives "_privateItems".
    // A dotted path leaves ProcessedPath untouched.
    if (Path.find('.') == std::string::npos) ProcessedPath = "_private" + WithoutLeadingSlashes(Path);
}

// Subscribes to the collection and then replays its present items as insertions, so a view bound
// late ends up with the same items as one bound while the list was empty. With no model view or no
// such collection, it only marks the property as not found.
void ItemCollectionBinding::Bind() {
    ::UIBinding::ModelView* mv = GetModelView(Path);
    Collection<>* c = mv ? mv->FindCollection(Path) : nullptr;
    if (!c) {
        IsPropertyFound = false;
        return;
    }
    // Kept because Unbind needs the same collection to detach from, even if the path would by then
    // lead elsewhere.
    _collection = c;
    c->OnItemInsert.Add(this, [this](int pos, ItemContext* item) { OnItemInsert(pos, item); });
    c->OnItemRemove.Add(this, [this](int pos) { OnItemRemove(pos); });
    c->OnItemsClear.Add(this, [this] { OnItemsClear(); });
    c->OnItemSelect.Add(this, [this](ItemContext* item) { OnItemSelect(item); });
    IsPropertyFound = true;
    for (int i = 0; i < c->Count(); ++i) OnItemInsert(i, c->GetBaseItem(i));
}

void ItemCollectionBinding::Unbind() {
    // Makes Unbind harmless before the first Bind and when called twice. ItemModelView::SetContext
    // relies on this, as it unbinds before each bind.
    if (!_collection) return;
    _collection->OnItemInsert.Remove(this);
    _collection->OnItemRemove.Remove(this);
    _collection->OnItemsClear.Remove(this);
    _collection->OnItemSelect.Remove(this);
    _collection = nullptr;
    // Called directly rather than through the collection's event: only this view drops its items,
    // while the collection and its other subscribers stay as they are.
    OnItemsClear();
}

// ---------------------------------------------------------------- commands

const TypeInfo& CommandBinding::StaticType() {
    // Registers Path once for the command bindings derived from this type, which name it as their
    // base.
    static const auto type = TypeInfo::Make<CommandBinding, BaseBinding>("CommandBinding")
                                 .Field("Path", &CommandBinding::Path);
    return type;
}

void CommandBinding::OnValidate() {
    if (Path.empty()) {
        engine::log::Error("Path Is Null \n{0}", Utils::GetDisplayHierarchy(element()));
        return;
    }
    Path = Trim(Path);
}

const TypeInfo& ActionBinding::StaticType() {
    static const auto type = TypeInfo::Make<ActionBinding, CommandBinding>("ActionBinding");
    return type;
}

// Looks the action up once and keeps it. IsPropertyFound is false both without a model view and
// without a matching action.
void ActionBinding::Bind() {
    ::UIBinding::ModelView* mv = GetModelView(Path);
    Action = mv ? mv->FindAction(Path) : nullptr;
    IsPropertyFound = static_cast<bool>(Action);
}

void ActionBinding::Unbind() { Action = nullptr; }

const TypeInfo& FuncBinding::StaticType() {
    static const auto type = TypeInfo::Make<FuncBinding, CommandBinding>("FuncBinding");
    return type;
}

// Works like ActionBinding::Bind, but through FindFunc.
void FuncBinding::Bind() {
    ::UIBinding::ModelView* mv = GetModelView(Path);
    Func = mv ? mv->FindFunc(Path) : nullptr;
    IsPropertyFound = static_cast<bool>(Func);
}

void FuncBinding::Unbind() { Func = nullptr; }

const TypeInfo& ParamsActionBinding::StaticType() {
    static const auto type = TypeInfo::Make<ParamsActionBinding, CommandBinding>("ParamsActionBinding")
                                 .Field("Params", &ParamsActionBinding::Params);
    return type;
}

// Finds the action and turns the authored parameter texts into typed arguments. An Int "5"
// followed by a String "a" gives an int32_t 5 and the text "a", in that order. Parsing is skipped
// when there is no action or when SetParams has already supplied the arguments.
void ParamsActionBinding::Bind() {
    ::UIBinding::ModelView* mv = GetModelView(Path);
    Action = mv ? mv->FindParamsAction(Path) : nullptr;
    IsPropertyFound = static_cast<bool>(Action);
    if (!Action || _paramsSeted) return;
    // One slot for each parameter, so the indexed writes below stay in range.
    if (Args.size() != Params.size()) Args = engine::meta::Args(Params.size());
    for (size_t i = 0; i < Params.size(); ++i) {
        const Parameter& p = Params[i];
        switch (p.Type) {
            case SupportType::Int: {
                int32_t v = 0;
                // A bad number is logged but does not stop the loop: the slot is still filled, so
                // the later arguments keep their positions.
                if (!ParseNumber(p.Value, v))
                    engine::log::Error("Parameter {0} \"{1}\" is not an Int32 \n{2}", i, p.Value,
                                       Utils::GetDisplayHierarchy(element()));
                Args[i] = v;
                break;
            }
            case SupportType::Float: {
                float v = 0;
                if (!ParseNumber(p.Value, v))
                    engine::log::Error("Parameter {0} \"{1}\" is not a Single \n{2}", i, p.Value,
                                       Utils::GetDisplayHierarchy(element()));
                Args[i] = v;
                break;
            }
            case SupportType::String: Args[i] = p.Value; break;
            case SupportType::Vector3: Args[i] = Utils::StrToVector3(p.Value); break;
            case SupportType::Vector2: Args[i] = Utils::StrToVector2(p.Value); break;
            case SupportType::Vector4: Args[i] = Utils::StrToVector4(p.Value); break;
        }
    }
}

void ParamsActionBinding::Unbind() { Action = nullptr; }

// Arguments set from code win from now on: the flag makes later Binds keep them instead of parsing
// Params again. Their count is not compared with Params.
void ParamsActionBinding::SetParams(engine::meta::Args ps) {
    Args = std::move(ps);
    _paramsSeted = true;
}

// ---------------------------------------------------------------- model views

const TypeInfo& RootModelView::StaticType() {
    static const auto type = TypeInfo::Make<RootModelView, ::UIBinding::ModelView>("RootModelView")
                                 .Field("DefaultContext", &RootModelView::DefaultContext);
    return type;
}

void RootModelView::Awake() {
    // A context given through SetContext before Awake takes precedence over DefaultContext.
    if (DefaultContext && !Context) Context = DefaultContext;
    OnValidate();
}

// With rewrite false it only fills an empty slot. It stores the pointer and does not run the
// bindings again.
void RootModelView::SetContext(IContext* context, bool rewrite) {
    if (rewrite || !Context) Context = context;
}

namespace {
// Hands the root to the bindings of this element and its descendants, giving null to disabled
// ones. A child with its own ModelView is skipped with its whole subtree, so nested views keep
// their bindings. Only children are tested, since the starting element carries the root itself.
// Single bindings whose path begins with '/' keep the model view they have.
void AssignBindings(RootModelView* root, engine::Element* e) {
    for (auto* b : e->GetComponents<BaseBinding>()) {
        if (auto* single = dynamic_cast<SingleBinding*>(b); single && !single->Path.empty() && single->Path[0] == '/')
            continue;
        b->ModelView = b->Enabled() ? root : nullptr;
    }
    for (engine::Element* child : e->Children())
        if (!child->GetComponent<ModelView>()) AssignBindings(root, child);
}
}  // namespace

void RootModelView::OnValidate() {
    if (element()) AssignBindings(this, element());
}

const TypeInfo& ItemModelView::StaticType() {
    static const auto type = TypeInfo::Make<ItemModelView, ::UIBinding::ModelView>("ItemModelView");
    return type;
}

// Points the view at another item and rebinds everything below it, so one view can serve different
// items in turn. A null context goes through the same loop.
void ItemModelView::SetContext(ItemContext* c, int index) {
    Context = c;
    if (c) c->ItemModelView = this;
    CachePathPrefix = index;
    // The search runs once while the cache is filled. Bindings added to the element later are not
    // rebound until CacheBinding runs again.
    if (CachedBindings.empty()) CacheBinding();
    for (BaseBinding* b : CachedBindings) {
        b->ModelView = this;
        // Unbinding comes first, so a binding lets go of the previous item before it attaches to
        // the new one.
        b->Unbind();
        b->Bind();
        b->OnChange(false);
        b->Binded = true;
    }
}

void ItemModelView::CacheBinding() {
    CachedBindings = element() ? element()->GetComponentsInChildren<BaseBinding>(true) : std::vector<BaseBinding*>{};
}

void ItemModelView::Toggle(bool value) {
    if (!element()) return;
    // Searches the tree afresh instead of using CachedBindings, so it also works before the first
    // SetContext.
    for (BaseBinding* b : element()->GetComponentsInChildren<BaseBinding>(true)) b->SetEnabled(value);
}

// The two passes must stay in this order. Validation trims the paths, and the root views then look
// at a path's first character: an untrimmed " /Items" would not be recognised as starting with
// '/'.
void PrepareAuthoredTree(engine::Element* root) {
    if (!root) return;
    for (BaseBinding* b : root->GetComponentsInChildren<BaseBinding>(true)) b->OnValidate();
    for (RootModelView* mv : root->GetComponentsInChildren<RootModelView>(true)) mv->OnValidate();
}

}  // namespace UIBinding
