#pragma once
// Path resolution over nested contexts. A path is one or more names joined by "."; the last one
// names the member on the context reached through the others.
#include "engine/base/Meta.h"
#include "game/ui/Collection.h"
#include "game/ui/Context.h"
#include "game/ui/Property.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace UIBinding {

using Action = std::function<void()>;
using Func = std::function<bool()>;
using ParamsAction = std::function<void(const engine::meta::Args&)>;

// Raised by the converters for a command name that cannot be called (two methods of that name,
// or a method of another shape). The model view catches it.
class LookupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BindingCore {
public:
    template <class R>
    using Converter = R (*)(IContext* context, const std::string& name);

    static Property<>* FindProperty(IContext* context, const std::string& path, const std::string& processedPath);

    // Commands and collections.
    template <class R>
    static R Find(IContext* context, const std::string& path, Converter<R> converter) {
        if (!context) return R{};
        auto dot = path.find('.');
        if (dot == std::string::npos) return converter(context, path);
        return Find(CommandHead(context, path.substr(0, dot)), path.substr(dot + 1), converter);
    }

    static Action NodeToAction(IContext* context, const std::string& name);
    static Func NodeToFunc(IContext* context, const std::string& name);
    static ParamsAction NodeToParamsAction(IContext* context, const std::string& name);
    static Collection<>* NodeToCollection(IContext* context, const std::string& name);

private:
    // The context held by the read accessor `head` (any visibility), or null.
    static IContext* CommandHead(IContext* context, const std::string& head);
};

}  // namespace UIBinding
