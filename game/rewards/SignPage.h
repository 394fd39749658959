#pragma once
// The daily sign-in: pops up once per run after the novice red packets (or right after the data
// loaded on later launches) and offers the reward of the next sign-in day, normally after a
// full-screen ad or doubled after a rewarded video. Hands on to the agreement step
// (MSG_OpenAgreementPage) when it closes or when there is nothing to sign today.
#include "engine/base/MessageBus.h"
#include "engine/base/Timer.h"
#include "engine/base/Tween.h"
#include "game/ui/Collection.h"
#include "game/ui/ComponentContext.h"
#include "game/ui/Context.h"
#include "game/ui/Property.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SignPage : public UIBinding::ComponentContext {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // One sign-in day of the list.
    class SignItem : public UIBinding::ItemContext {
    public:
        static const engine::meta::TypeInfo& StaticType();
        const engine::meta::TypeInfo& Type() const override { return StaticType(); }

        UIBinding::Property<std::string> _privateDayTextProperty;
        UIBinding::Property<std::string> _privateRewardTextProperty;
        UIBinding::Property<int32_t> _privateBgImageProperty;  // 0 taken, 1 today, 2 future
        UIBinding::Property<int32_t> _privateGetIndexProperty;  // 1 marks today's day

        std::string DayText() const { return _privateDayTextProperty.GetValue().value_or(""); }
        void SetDayText(const std::string& v) { _privateDayTextProperty.SetValue(v, false); }
        std::string RewardText() const { return _privateRewardTextProperty.GetValue().value_or(""); }
        void SetRewardText(const std::string& v) { _privateRewardTextProperty.SetValue(v, false); }
        int32_t BgImage() const { return _privateBgImageProperty.GetValue(); }
        int32_t GetIndex() const { return _privateGetIndexProperty.GetValue(); }

        void SetItem(int32_t i);
    };

    static SignPage* ins;
    static bool isSignPageOpen;

    // Scene data.
    engine::Element* child = nullptr;
    engine::Element* mask = nullptr;
    engine::Element* BgRtf = nullptr;

    bool IsTodayReceive = false;
    UIBinding::Property<bool> _privateDoubleBtnProperty;
    UIBinding::Property<bool> _privateCloseBtnProperty;
    UIBinding::Property<bool> _privateNormalFontProperty;

    bool DoubleBtn() const { return _privateDoubleBtnProperty.GetValue(); }
    void SetDoubleBtn(bool v) { _privateDoubleBtnProperty.SetValue(v, false); }
    bool CloseBtn() const { return _privateCloseBtnProperty.GetValue(); }
    void SetCloseBtn(bool v) { _privateCloseBtnProperty.SetValue(v, false); }
    bool NormalFont() const { return _privateNormalFontProperty.GetValue(); }
    void SetNormalFont(bool v) { _privateNormalFontProperty.SetValue(v, false); }
    UIBinding::Collection<SignItem>& SignCollection() { return signCollection_; }

    static bool IsPanelOpen() { return isSignPageOpen; }
    // Today's sign-in is done (days turn at 00:00 UTC), or the cycle is finished.
    static bool TodayReceive();
    static std::string NumberCast(int32_t i);
    // The server's time now: the login stamp plus the real time since that login.
    static int64_t ServerNowMs();

    void Init();
    void OpenPanel();
    void ReceiveReward(const engine::meta::Args& isDouble);
    void ReceiveRewardHandler(const nlohmann::json& data);
    // The close button, shown after a refused sign-in.
    void ClosePanel();

    bool IsShowing() const;
    bool Requesting() const { return requesting_; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SendSignIn(int32_t isDouble);
    void HandOn();
    static int64_t LoginStampMs();

    UIBinding::Collection<SignItem> signCollection_;
    engine::ListenerHandle openListener_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    engine::Tween scaleTween_;
    bool initDone_ = false;
    bool handedOn_ = false;
    bool requesting_ = false;
};
