#pragma once
// The limited-time cash-out activity behind the quiz page's time-exchange button: sign up for an
// amount today, cash it out at tomorrow's login, then the preview of the next activity of the
// configured cycle; a countdown to midnight runs while the page lives.
#include "engine/base/Routine.h"
#include "game/core/ConfigInfo.h"
#include "game/quiz/QuizProperty.h"
#include "game/ui/UIBase.h"

#include <string>

class ImageText;

class AmountPage : public UIRoot<AmountPage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr const char* CashExchangeMsg =
        "明日登录即可直接提现<size=38><Color=#FF614E>{0}元</color></size>\n（无任何要求和门槛）";
    static constexpr const char* JoinMsg = "点击【报名参与活动】\n明天登录可直接提现<size=38><Color=#FF614E>{0}元</color></size>";
    static constexpr const char* ActivityMsg = "下次提现活动预告\n{0}天后，无门槛提现<color=#FF614E>{1}元</color>";

    // Scene data.
    ImageText* EndText = nullptr;

    QUIZ_PROPERTY(std::string, ActivityNumber, std::string{})
    QUIZ_PROPERTY(std::string, Msg, std::string{})
    QUIZ_PROPERTY(std::string, CutDownTime, std::string{})
    QUIZ_PROPERTY(std::string, CurrActivityState, std::string{})
    QUIZ_PROPERTY(bool, TimeActive, false)

    int32_t activityAmount = -1;  // what the sign-up button sends; -1: no sign-up offered
    int32_t CurrAmount = 0;       // the sign-up in flight

    void UpdateUI();
    void SetUIContent(const AmountConfig::Item& item, int32_t state);
    void UpdateTime();
    void JoinActivity();

    const std::string& EndTextValue() const { return endText_; }
    bool JoinInFlight() const { return joining_; }

    // "{0}" (and "{1}") of a message format replaced by the values.
    static std::string Fill(const std::string& format, const std::string& a, const std::string& b = {});

protected:
    void Awake() override;
    void Start() override;
    void OnUIShowBefor() override;
    void OnDestroy() override;

private:
    engine::Routine CutDownTiem();  // ("CutDownTiem": the page's established name)
    void SetEndText(const std::string& text);

    std::string endText_;
    bool joining_ = false;
    engine::RoutineHandle countdown_;
};
