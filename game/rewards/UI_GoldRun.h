#pragma once
// The coin flight: a stream of coin pictures flying from one screen point to another (the level
// reward to the coin counter). A caller registers a run, adjusts it and plays it; the effect calls
// back after each landing and once after the whole run.
//
//   UI_GoldRun::instance->Register().SetPos(from, to).SetCount(8).SetItemOnCompoleted(
//       [](int) { AudioMgr::Instance()->PlayCoinSound(); }).Play([] { ... });
//
// The misspelt names (Runer, Compoleted, Compeleted, Updateing) are the ones the pages call.
#include "engine/base/Ease.h"
#include "engine/base/Math.h"
#include "engine/base/Routine.h"
#include "engine/base/Tween.h"
#include "engine/scene/Component.h"
#include "game/widgets/VesselBase.h"
#include "game/widgets/VesselPool.h"

#include <functional>
#include <memory>
#include <vector>

class UI_GoldRun : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static UI_GoldRun* instance;

    // Scene data: the defaults of a run and the coin template.
    engine::Vector3 PosStart{0, 0, 0};
    engine::Vector3 PosEnd{0, 0, 0};
    float Duration = 0.6f;
    engine::Ease m_Ease = engine::Ease::InQuad;
    int32_t Count = 10;
    float WaitTime = 0.1f;
    float Delay = 0.2f;
    engine::Element* Template = nullptr;
    int32_t Prewarm = 0;  // coin items made when the scene loads, so that no run creates elements

    // The settings of one run.
    struct Runner {
        engine::Vector3 PosStart{0, 0, 0};
        engine::Vector3 PosEnd{0, 0, 0};
        float Duration = 0;
        engine::Ease m_Ease = engine::Ease::Linear;
        int32_t Count = 0;
        float WaitTime = 0;
        float Delay = 0;
        bool Updateing = false;  // run on real time (goes on while the game is paused)
        std::function<void(int)> ItemOnCompoleted;
        std::function<void()> onCompeleted;
        int32_t CurrCount = 0;  // coins still flying
    };

    class RunBuilder : public std::enable_shared_from_this<RunBuilder> {
    public:
        explicit RunBuilder(UI_GoldRun& owner);
        Runner runner;
        std::vector<NormalVessel*> Vessels;
        std::vector<engine::Tween> Tweeners;

        RunBuilder& SetPos(engine::Vector3 start, engine::Vector3 end);
        RunBuilder& SetStartPos(engine::Vector3 p);
        RunBuilder& SetEndPos(engine::Vector3 p);
        RunBuilder& SetDuration(float d);
        RunBuilder& SetEase(engine::Ease e);
        RunBuilder& SetCount(int32_t n);
        RunBuilder& SetWaitTime(float t);
        RunBuilder& SetEndDelay(float t);
        RunBuilder& SetUpdateing(bool b);
        RunBuilder& SetItemOnCompoleted(std::function<void(int)> action);
        void Play(std::function<void()> compeleted);
        void Remove(int index);
        void OnEnd();
        void Release();
        // Ends the run where it is: no more launches, the coins in flight go back, no completion.
        void Stop();
        bool Finished() const { return finished_; }
        // Coins of this run launched and not landed yet.
        int InFlight() const;

    private:
        engine::Routine Run(std::shared_ptr<RunBuilder> self);
        UI_GoldRun& owner_;
        engine::RoutineHandle routine_;
        bool finished_ = false;
    };

    RunBuilder& Register();
    engine::RoutineHandle StartRuner(engine::Routine routine);
    int32_t GetCount() const { return Count; }

    // Coin items handed out and not yet returned (tests, the benchmark).
    int Flying() const { return pool_ ? static_cast<int>(pool_->Lives.size()) : 0; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    VesselPool<NormalVessel>& Pool();
    std::unique_ptr<VesselPool<NormalVessel>> pool_;
    std::vector<std::shared_ptr<RunBuilder>> runs_;
};
