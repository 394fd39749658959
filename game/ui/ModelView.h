#pragma once
// The lookup cache between bindings and their view model. Results (also "nothing found") are
// kept per path in partitions keyed by CachePathPrefix: an item view uses its item's index, so
// views of different items never share entries.
#include "engine/scene/Component.h"
#include "game/ui/BindingCore.h"

#include <string>
#include <unordered_map>

namespace UIBinding {

class ModelView : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    IContext* Context = nullptr;
    int32_t CachePathPrefix = -1;

    Property<>* FindProperty(const std::string& path, const std::string& processedPath);
    Action FindAction(const std::string& path);
    Func FindFunc(const std::string& path);
    ParamsAction FindParamsAction(const std::string& path);
    Collection<>* FindCollection(const std::string& path);
    void ClearCache();

private:
    template <class R>
    using Cache = std::unordered_map<int32_t, std::unordered_map<std::string, R>>;
    template <class R, class Resolve>
    R Lookup(Cache<R>& cache, const std::string& path, const char* failure, Resolve resolve);

    Cache<Property<>*> _cacheProperties;
    Cache<Action> _cacheActions;
    Cache<Func> _cacheFuncs;
    Cache<ParamsAction> _cacheParamsActions;
    Cache<Collection<>*> _cacheCollections;
};

}  // namespace UIBinding
