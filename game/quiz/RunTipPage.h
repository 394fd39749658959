#pragma once
// The winners' ticker: a strip that scrolls "恭喜ID:{0}玩家成功提现{1}元" for other players'
// withdrawals, RepecaTimes + 1 passes, then hides; every Notice_Time minutes it shows the same
// list again without asking the server. Nothing of it runs in hide mode.
#include "engine/base/Timer.h"
#include "engine/base/Tween.h"
#include "game/quiz/QuizProperty.h"
#include "game/ui/Collection.h"
#include "game/ui/UIBase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

class RunItem : public UIBinding::ItemContext {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    QUIZ_PROPERTY(std::string, Tip, "")
};

class RunTipPage : public UIRoot<RunTipPage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr const char* kWinnerText = "恭喜ID:{0}玩家成功提现{1}元";

    static RunTipPage* Inst;

    engine::Element* Runner = nullptr;  // the moving row of items
    // Scene settings.
    int32_t Width = 750;
    float ItemWidth = 600;
    float Space = 50;
    float SingleTime = 6;
    int32_t RepecaTimes = 1;  // sic: extra passes after the first

    int32_t CurrTimes = 0;
    engine::Tween myTween;

    UIBinding::Collection<RunItem>& Tips() { return tips_; }

    void StartRunTip();
    void SetTips(const nlohmann::json& list);
    void StartRun(int32_t count);

    // The strip is on screen.
    bool Running() const;
    // Where a pass of `count` items ends.
    float EndX(int32_t count) const;
    static std::string WinnerText(const std::string& randId, const std::string& amount);

    // The ticker is part of the quiz screen, not a pop-up: the hide-all message leaves it alone.
    void HidenUI() override {}

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void SetStrip(bool visible);

    UIBinding::Collection<RunItem> tips_;
    engine::TimerHandle replay_;
    bool loggedNoReplay_ = false;
};
