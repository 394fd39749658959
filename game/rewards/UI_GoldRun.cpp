/*
 * Flies pooled coin items from a start to an end point, one tween per coin. Register makes a
 * RunBuilder holding a copy of the component's defaults, the setters adjust that copy, and Play
 * starts a routine that launches the coins. Each landing goes through Remove, which returns the
 * coin and calls OnEnd; the last one ends the run and fires the completion callback. All runs
 * share one pool, and the component keeps each run in runs_ until it has finished and a later
 * Register drops it.
 */
#include "game/rewards/UI_GoldRun.h"

#include "engine/base/Log.h"
#include "engine/base/Timer.h"

#include <algorithm>

UI_GoldRun* UI_GoldRun::instance = nullptr;

const engine::meta::TypeInfo& UI_GoldRun::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<UI_GoldRun, engine::Component>("UI_GoldRun")
                                 .Field("PosStart", &UI_GoldRun::PosStart)
                                 .Field("PosEnd", &UI_GoldRun::PosEnd)
                                 .Field("Duration", &UI_GoldRun::Duration)
                                 .Field("m_Ease", &UI_GoldRun::m_Ease)
                                 .Field("Count", &UI_GoldRun::Count)
                                 .Field("WaitTime", &UI_GoldRun::WaitTime)
                                 .Field("Delay", &UI_GoldRun::Delay)
                                 .Field("Template", &UI_GoldRun::Template)
                                 .Field("Prewarm", &UI_GoldRun::Prewarm);
    return type;
}

void UI_GoldRun::Awake() {
    instance = this;
    if (Template) Template->SetActive(false);
}

// Takes every prewarmed item before returning any; taking and returning them one by one could hand
// out the same item again instead of making new ones.
void UI_GoldRun::Start() {
    if (!Template || Prewarm <= 0) return;
    std::vector<NormalVessel*> made;
    for (int32_t i = 0; i < Prewarm; ++i) made.push_back(Pool().GetAItem());
    for (NormalVessel* coin : made) Pool().Retrive(coin);
    Pool().UpdateIndex();
}

void UI_GoldRun::OnDestroy() {
    for (auto& run : runs_) run->Release();
    runs_.clear();
    // Another component may have taken over the static pointer by now, and it must not be cleared
    // then.
    if (instance == this) instance = nullptr;
}

// Built on first use, so the pool picks up the Template that the scene data has set by that time.
VesselPool<NormalVessel>& UI_GoldRun::Pool() {
    if (!pool_) pool_ = std::make_unique<VesselPool<NormalVessel>>(Template, false);
    return *pool_;
}

// Finished runs are pruned here, not when they end, so a run is not erased from the list by its
// own landing code. The returned reference must not be kept past the end of the run, since the
// next Register may free it.
UI_GoldRun::RunBuilder& UI_GoldRun::Register() {
    std::erase_if(runs_, [](const std::shared_ptr<RunBuilder>& r) { return r->Finished(); });
    auto run = std::make_shared<RunBuilder>(*this);
    runs_.push_back(run);
    return *run;
}

engine::RoutineHandle UI_GoldRun::StartRuner(engine::Routine routine) {
    return engine::StartRoutine(std::move(routine), this, "UI_GoldRun");
}

// Updateing is not among the copied defaults: a run uses scaled time unless SetUpdateing(true) is
// called.
UI_GoldRun::RunBuilder::RunBuilder(UI_GoldRun& owner) : owner_(owner) {
    runner.PosStart = owner.PosStart;
    runner.PosEnd = owner.PosEnd;
    runner.Duration = owner.Duration;
    runner.m_Ease = owner.m_Ease;
    runner.Count = owner.Count;
    runner.WaitTime = owner.WaitTime;
    runner.Delay = owner.Delay;
}

using RunBuilder = UI_GoldRun::RunBuilder;

// Like the other setters, meant to be called before Play. Run reads these values for each coin,
// but takes CurrCount from Count only once at its start, so a later change of Count would break
// the landing count.
RunBuilder& RunBuilder::SetPos(engine::Vector3 start, engine::Vector3 end) {
    runner.PosStart = start;
    runner.PosEnd = end;
    return *this;
}
RunBuilder& RunBuilder::SetStartPos(engine::Vector3 p) { runner.PosStart = p; return *this; }
RunBuilder& RunBuilder::SetEndPos(engine::Vector3 p) { runner.PosEnd = p; return *this; }
RunBuilder& RunBuilder::SetDuration(float d) { runner.Duration = d; return *this; }
RunBuilder& RunBuilder::SetEase(engine::Ease e) { runner.m_Ease = e; return *this; }
RunBuilder& RunBuilder::SetCount(int32_t n) { runner.Count = n; return *this; }
RunBuilder& RunBuilder::SetWaitTime(float t) { runner.WaitTime = t; return *this; }
RunBuilder& RunBuilder::SetEndDelay(float t) { runner.Delay = t; return *this; }
RunBuilder& RunBuilder::SetUpdateing(bool b) { runner.Updateing = b; return *this; }
RunBuilder& RunBuilder::SetItemOnCompoleted(std::function<void(int)> action) {
    runner.ItemOnCompoleted = std::move(action);
    return *this;
}

// shared_from_this needs the builder to be owned by a shared_ptr, which Register sees to. The
// pointer passed to Run keeps the builder alive while the routine is launching coins.
void RunBuilder::Play(std::function<void()> compeleted) {
    runner.onCompeleted = std::move(compeleted);
    routine_ = owner_.StartRuner(Run(shared_from_this()));
}

// finished_ is set before the coins go back, so OnEnd can no longer reach the completion callback.
void RunBuilder::Stop() {
    routine_.Stop();
    finished_ = true;
    Release();
}

int RunBuilder::InFlight() const {
    return static_cast<int>(std::count_if(Vessels.begin(), Vessels.end(), [](const NormalVessel* v) { return v != nullptr; }));
}

engine::Routine RunBuilder::Run(std::shared_ptr<RunBuilder> self) {
    // Set to the full count before the first launch, so early landings cannot end the run. With 10
    // coins, 0.1 s between launches and 0.6 s of flight, the first lands while others are still to
    // be launched; the last starts at about 0.9 s and lands at about 1.5 s.
    runner.CurrCount = runner.Count;
    if (runner.Count <= 0) {
        // Nothing to fly: the run completes as if its last coin had just landed.
        runner.CurrCount = 1;
        OnEnd();
        co_return;
    }
    // The flight, the gaps between launches and the end delay must follow the same clock, or a
    // paused game would stall only part of the run.
    const auto mode = runner.Updateing ? engine::TimeMode::Realtime : engine::TimeMode::Scaled;
    for (int i = 0; i < runner.Count; ++i) {
        NormalVessel* coin = owner_.Pool().GetAItem();
        Vessels.push_back(coin);
        engine::Element* e = coin->element;
        if (e) {
            e->SetParent(owner_.element(), false);
            e->SetWorldPosition(runner.PosStart);
            e->SetActive(true);
        }
        const engine::Vector3 from = runner.PosStart, to = runner.PosEnd;
        // The completion lambda holds self, as coins are still flying after the routine has
        // launched the last one and returned.
        engine::Tween t = engine::TweenVector3(from, to, runner.Duration,
                                               [e](engine::Vector3 p) { if (e) e->SetWorldPosition(p); }, &owner_)
                              .SetEase(runner.m_Ease)
                              .SetTimeMode(mode)
                              .OnComplete([self, i] { self->Remove(i); });
        Tweeners.push_back(t);
        if (runner.WaitTime > 0) {
            if (runner.Updateing) co_await engine::WaitSecondsRealtime(runner.WaitTime);
            else co_await engine::WaitSeconds(runner.WaitTime);
        }
    }
}

// The slot is emptied, not erased, because the tweens of the other coins hold their index into
// Vessels and Tweeners. An empty slot also makes a second call for the same coin return at once.
void RunBuilder::Remove(int index) {
    if (index < 0 || index >= static_cast<int>(Vessels.size()) || !Vessels[static_cast<size_t>(index)]) return;
    NormalVessel* coin = Vessels[static_cast<size_t>(index)];
    Vessels[static_cast<size_t>(index)] = nullptr;
    Tweeners[static_cast<size_t>(index)] = {};
    owner_.Pool().Retrive(coin);
    owner_.Pool().UpdateIndex();
    if (runner.ItemOnCompoleted) runner.ItemOnCompoleted(index);
    OnEnd();
}

void RunBuilder::OnEnd() {
    runner.CurrCount -= 1;
    if (runner.CurrCount > 0 || finished_) return;
    finished_ = true;
    Release();
    // A local copy, so the callback does not depend on this builder if it calls Register, which
    // drops finished runs.
    auto done = runner.onCompeleted;
    if (!done) return;
    if (runner.Delay > 0)
        engine::After(runner.Delay, done, &owner_, runner.Updateing ? engine::TimeMode::Realtime : engine::TimeMode::Scaled);
    else
        done();
}

// Returns the coins still in the air without calling ItemOnCompoleted or lowering CurrCount. A
// repeated call finds only empty slots.
void RunBuilder::Release() {
    for (auto& coin : Vessels) {
        if (!coin) continue;
        owner_.Pool().Retrive(coin);
        owner_.Pool().UpdateIndex();
        coin = nullptr;
    }
    for (auto& t : Tweeners) t.Kill();
}
