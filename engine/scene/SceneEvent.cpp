/*
 * Fires the calls wired to a scene event and checks the same wiring without firing it. A call
 * keeps a target and a method name, and MethodOf looks the name up in the target's type table each
 * time. InvokeCalls and CheckElement both go through MethodOf, so the checker reports a missing
 * method by the same rule that makes a firing event log it and move on.
 */
#include "engine/scene/SceneEvent.h"

#include "engine/base/Log.h"
#include "engine/scene/Component.h"

namespace engine {

const meta::TypeInfo& SceneEventBase::StaticType() {
    static const auto type = meta::TypeInfo::Make<SceneEventBase>("SceneEvent");
    return type;
}

// Overloads are tried in the order FindMethods gives them; the first non-static one of a command
// shape wins, and others of the same name are ignored.
const meta::MethodInfo* SceneEventBase::MethodOf(const Call& call) {
    if (!call.target || call.method.empty()) return nullptr;
    for (const meta::MethodInfo* m : call.target->Type().FindMethods(call.method))
        if (!m->isStatic && (m->shape == meta::MethodShape::Action || m->shape == meta::MethodShape::Func ||
                             m->shape == meta::MethodShape::ParamsAction))
            return m;
    return nullptr;
}

void SceneEventBase::CopyCallsFrom(const SceneEventBase& source, const CloneMap& map) {
    calls_.clear();
    for (const Call& c : source.calls_) calls_.push_back({map.MapAs(c.target), c.method});
}

void SceneEventBase::InvokeCalls(const meta::Args& args) const {
    if (calls_.empty()) return;
    // A call may destroy the owner (a page closing itself): walk a copy.
    const std::vector<Call> calls = calls_;
    // The path is taken before the first call: after one has destroyed the owner, owner_ could no
    // longer be followed.
    const std::string owner = owner_ && owner_->element() ? owner_->element()->HierarchyPath() : std::string("?");
    for (const Call& c : calls) {
        if (!c.target || c.target->IsDestroyed()) continue;
        const meta::MethodInfo* m = MethodOf(c);
        if (!m) {
            log::Error("{}: {} has no method {} to call", owner, c.target->Type().Name(), c.method);
            continue;
        }
        // An event fired with 5 hands [5] to a ParamsAction; the other two shapes get an empty
        // list. A Func's result is dropped.
        m->invoke(c.target, m->shape == meta::MethodShape::ParamsAction ? args : meta::Args{});
    }
}

namespace {

void CheckElement(const Element* e, std::vector<WiringProblem>& out) {
    for (const auto& c : e->Components()) {
        if (c->IsDestroyed()) continue;
        for (const meta::TypeInfo* t = &c->Type(); t; t = t->Base()) {
            for (const meta::MemberInfo& m : t->Members()) {
                if (m.isStatic || !m.objectLike || !m.get) continue;
                std::any v = m.get(c.get());
                auto* o = std::any_cast<meta::Object*>(&v);
                auto* event = o ? dynamic_cast<SceneEventBase*>(*o) : nullptr;
                if (!event) continue;
                // Named by the component's own type even when a base table declares the member.
                const std::string member = c->Type().Name() + "." + m.name;
                for (const auto& call : event->Calls()) {
                    if (!call.target) {
                        out.push_back({e->HierarchyPath(), member, "a call without a target"});
                    } else if (call.method.empty()) {
                        out.push_back({e->HierarchyPath(), member, "a call on " + call.target->Type().Name() + " without a method"});
                    } else if (!SceneEventBase::MethodOf(call)) {
                        out.push_back({e->HierarchyPath(), member,
                                       call.target->Type().Name() + " has no method \"" + call.method + "\""});
                    }
                }
            }
        }
    }
    for (size_t i = 0; i < e->ChildCount(); ++i) CheckElement(e->GetChild(i), out);
}

}  // namespace

std::vector<WiringProblem> CheckWiring(const Element* root) {
    std::vector<WiringProblem> out;
    if (root) CheckElement(root, out);
    return out;
}

}  // namespace engine
