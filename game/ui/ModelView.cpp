/*
 * Resolves binding paths against Context through BindingCore and remembers the outcome. The typed
 * finders differ in their cache, node converter and log prefix; the control flow they share sits
 * in Lookup. A hit returns without looking at Context again, so code that points Context at
 * another object has to call ClearCache, or earlier results stay in use.
 */
#include "game/ui/ModelView.h"

#include "engine/base/Log.h"

#include <exception>

namespace UIBinding {

const engine::meta::TypeInfo& ModelView::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<ModelView, engine::Component>("ModelView")
                                 .Field("CachePathPrefix", &ModelView::CachePathPrefix);
    return type;
}

// A null Context returns before the cache is touched, so asking too early leaves no entry behind
// and the same path resolves normally once Context is set. A resolver that returns an empty result
// without throwing is stored like a success.
template <class R, class Resolve>
R ModelView::Lookup(Cache<R>& cache, const std::string& path, const char* failure, Resolve resolve) {
    if (!Context) return R{};
    auto& partition = cache[CachePathPrefix];
    auto it = partition.find(path);
    if (it != partition.end()) return it->second;
    R result{};
    try {
        result = resolve();
    } catch (const std::exception& e) {
        // Not cached: the next lookup tries again.
        engine::log::Error("{}{}\n{}", failure, path, e.what());
        return R{};
    }
    partition.emplace(path, result);
    return result;
}

// The cache key is path alone; processedPath is passed on only when the path has no entry yet.
Property<>* ModelView::FindProperty(const std::string& path, const std::string& processedPath) {
    return Lookup(_cacheProperties, path, "Failed to find property ",
                  [&] { return BindingCore::FindProperty(Context, path, processedPath); });
}

Action ModelView::FindAction(const std::string& path) {
    return Lookup(_cacheActions, path, "Failed to find Action ",
                  [&] { return BindingCore::Find<Action>(Context, path, &BindingCore::NodeToAction); });
}

Func ModelView::FindFunc(const std::string& path) {
    return Lookup(_cacheFuncs, path, "Failed to find Action ",
                  [&] { return BindingCore::Find<Func>(Context, path, &BindingCore::NodeToFunc); });
}

ParamsAction ModelView::FindParamsAction(const std::string& path) {
    return Lookup(_cacheParamsActions, path, "Failed to find Action ",
                  [&] { return BindingCore::Find<ParamsAction>(Context, path, &BindingCore::NodeToParamsAction); });
}

Collection<>* ModelView::FindCollection(const std::string& path) {
    return Lookup(_cacheCollections, path, "Failed to find collection ",
                  [&] { return BindingCore::Find<Collection<>*>(Context, path, &BindingCore::NodeToCollection); });
}

void ModelView::ClearCache() {
    _cacheProperties.clear();
    _cacheActions.clear();
    _cacheFuncs.clear();
    _cacheParamsActions.clear();
    _cacheCollections.clear();
}

}  // namespace UIBinding
