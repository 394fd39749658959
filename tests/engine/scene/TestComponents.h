/*
 * Makes life-cycle order, loaded members and object lifetimes visible to tests. Each type
 * describes its members in a table built on first use, and scene files set members through the
 * names in that table. Life-cycle calls of the logging type pass through one function that records
 * them and then runs an optional hook, so a test can act in the middle of a frame. Registration
 * must come before loading a file that names these types. The log and the counters are shared
 * across the process, so tests reset what they compare.
 */
#pragma once
// Components used by the scene tests: a call log and a component with one member of every kind.
#include "engine/base/Math.h"
#include "engine/scene/SceneRoot.h"

#include <string>
#include <vector>

namespace scene_test {

// Every life-cycle call of every Probe, as "<tag>:<call>".
inline std::vector<std::string>& Calls() {
    // Being local to an inline function, this is one list for all source files that include the
    // header, created on the first call.
    static std::vector<std::string> calls;
    return calls;
}

class Probe : public engine::Component {
public:
    // Only tag and logUpdates can be set from a scene file; the counters and the hook are not in
    // the table and belong to code.
    static const engine::meta::TypeInfo& StaticType() {
        static const auto type = engine::meta::TypeInfo::Make<Probe, engine::Component>("Probe")
                                     .Field("tag", &Probe::tag)
                                     .Field("logUpdates", &Probe::logUpdates);
        return type;
    }
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    std::string tag = "probe";
    bool logUpdates = true;
    // These rise even when logUpdates is false, so frames can be counted without filling the log.
    int updates = 0, fixedUpdates = 0, lateUpdates = 0;
    std::function<void(Probe&, const std::string&)> onCall;  // test hook, runs after logging

protected:
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void FixedUpdate() override {
        ++fixedUpdates;
        Log("FixedUpdate", logUpdates);
    }
    void Update() override {
        ++updates;
        Log("Update", logUpdates);
    }
    void LateUpdate() override {
        ++lateUpdates;
        Log("LateUpdate", logUpdates);
    }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }

private:
    // With tag "row", the call "Awake" is recorded as "row:Awake". Turning record off skips the
    // list but not the hook. The entry is added first, so anything the hook sets off is logged
    // after it. The hook runs out of this object's own member and must not replace onCall or
    // delete the Probe while it runs.
    void Log(const std::string& call, bool record = true) {
        if (record) Calls().push_back(tag + ":" + call);
        if (onCall) onCall(*this, call);
    }
};

class Holder : public engine::Component {
public:
    // "scale" has a getter and a setter, so a file can reach scale_ under another name. "readOnly"
    // has just a getter, giving 14 for a count of 7, and serves as the member a scene file must be
    // refused.
    static const engine::meta::TypeInfo& StaticType() {
        static const auto type = engine::meta::TypeInfo::Make<Holder, engine::Component>("Holder")
                                     .Field("count", &Holder::count)
                                     .Field("speed", &Holder::speed)
                                     .Field("label", &Holder::label)
                                     .Field("tint", &Holder::tint)
                                     .Field("offset", &Holder::offset)
                                     .Field("numbers", &Holder::numbers)
                                     .Field("target", &Holder::target)
                                     .Field("probe", &Holder::probe)
                                     .Field("row", &Holder::row)
                                     .Accessor<Holder>("scale", [](Holder& h) { return h.scale_; }, [](Holder& h, float v) { h.scale_ = v; })
                                     .Accessor<Holder>("readOnly", [](Holder& h) { return h.count * 2; });
        return type;
    }
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    int count = 0;
    float speed = 1;
    std::string label;
    engine::Color tint = engine::Color::White();
    engine::Vector2 offset;
    std::vector<int> numbers;
    // Plain pointers that this component never deletes. target and row have the same type and are
    // listed the same way, so nothing in the table marks row as a template.
    engine::Element* target = nullptr;
    Probe* probe = nullptr;
    engine::Element* row = nullptr;  // a template in scene files
    float scale_ = 1;
    std::string notInTable;  // copied by CopyFrom only
    int copiedFromCalls = 0;

protected:
    // Carries over the one member the table does not know and leaves the listed ones alone. The
    // cast is unchecked, so source must be a Holder. The count rises on the receiving copy, not on
    // the source.
    void CopyFrom(const engine::Component& source, const engine::CloneMap&) override {
        notInTable = static_cast<const Holder&>(source).notInTable;
        ++copiedFromCalls;
    }
};

// Counts constructions and destructions, to see that a failed load leaves nothing behind.
class Counted : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType() {
        static const auto type = engine::meta::TypeInfo::Make<Counted, engine::Component>("Counted");
        return type;
    }
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    // Goes up and down with objects, whereas awakes only grows until a test sets it back to 0.
    static inline int alive = 0;
    static inline int awakes = 0;

protected:
    void Awake() override { ++awakes; }
};

// Called from SetUp before each test, so the same types are registered repeatedly when tests share
// a process.
inline void RegisterTestComponents() {
    engine::ComponentRegistry::Register<Probe>();
    engine::ComponentRegistry::Register<Holder>();
    engine::ComponentRegistry::Register<Counted>();
}

}  // namespace scene_test
