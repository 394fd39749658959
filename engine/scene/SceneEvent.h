#pragma once
// Events wired in scene data: a widget's event calls methods of other components by name, the
// way a button calls a page method.
//
//   class Pop : public engine::Component {
//       engine::SceneEvent<> onComplete;           // table: .Field("onComplete", &Pop::onComplete)
//       engine::SceneEvent<int32_t> onFrameChenged;
//   };
//   // scene file:
//   //   { "type": "Pop", "onComplete": [ { "target": "child/Badge:TweenScale", "method": "Do" },
//   //                                    { "target": ".:MissionPage", "method": "Close_Fun" } ] }
//   pop->onComplete.AddListener([] { ... });       // code listeners run first, then the wired calls
//
// A wired call names a component (a reference, resolved like any component member: "path" takes
// the element's first component, "path:TypeName" picks one by table) and one of its methods of the
// three command shapes. An event with an argument hands it to a method that takes the argument
// list ([value]); a method without arguments is called without it.
// A call whose method does not exist is reported by CheckWiring (the scene checker) and logged
// when the event fires; the other calls still run. A call on a destroyed component is skipped.
// Instantiate copies the calls, pointing into the copy where the target was copied too.
#include "engine/base/Listeners.h"
#include "engine/base/Meta.h"

#include <any>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Component;
class CloneMap;
class Element;

class SceneEventBase : public meta::Object {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    struct Call {
        Component* target = nullptr;
        std::string method;
    };

    const std::vector<Call>& Calls() const { return calls_; }
    void AddCall(Component* target, std::string method) { calls_.push_back({target, std::move(method)}); }
    void ClearCalls() { calls_.clear(); }
    // The method a call would run: null when the target has no such method of a callable shape.
    static const meta::MethodInfo* MethodOf(const Call& call);
    // The calls of `source`, remapped into an Instantiate copy.
    void CopyCallsFrom(const SceneEventBase& source, const CloneMap& map);
    // Who owns the event, for log lines ("Page/child/Badge").
    void SetOwner(const Component* owner) { owner_ = owner; }

protected:
    void InvokeCalls(const meta::Args& args) const;

private:
    std::vector<Call> calls_;
    const Component* owner_ = nullptr;
};

template <class... A>
class SceneEvent : public SceneEventBase {
public:
    using Listener = typename Listeners<A...>::Listener;

    int AddListener(Listener listener) { return listeners_.AddListener(std::move(listener)); }
    void RemoveListener(int id) { listeners_.RemoveListener(id); }
    int ListenerCount() const { return listeners_.ListenerCount(); }

    // Code listeners in the order added, then the wired calls.
    void Invoke(A... args) {
        listeners_.Invoke(args...);
        InvokeCalls(meta::Args{std::any(args)...});
    }

private:
    Listeners<A...> listeners_;
};

// A wired call in a tree whose method does not exist.
struct WiringProblem {
    std::string element;  // "Page/child/Badge"
    std::string member;   // "TweenScale.onComplete"
    std::string problem;  // "MissionPage has no method \"Clsoe\""
};

// Every scene-event member of every component under `root` (inactive ones included) whose calls
// name a method the target does not have, or no target at all.
std::vector<WiringProblem> CheckWiring(const Element* root);

}  // namespace engine
