#pragma once
// One answer card of the quiz page: an item of MainPage's answer collection. The three items keep
// their IDs (1, 2, 3 = position) for the whole run; a reshuffle moves the titles, not the items.
#include "game/quiz/QuizProperty.h"
#include "game/ui/Context.h"

#include <cstdint>
#include <string>

class AnswerBtnItem : public UIBinding::ItemContext {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    AnswerBtnItem() = default;
    explicit AnswerBtnItem(int32_t id) : AnswerBtnID(id) {}

    int32_t AnswerBtnID = 0;

    QUIZ_PROPERTY(std::string, AnswerText, "")
    QUIZ_PROPERTY(bool, SelectAcitve, false)          // sic: the scene's binding name
    QUIZ_PROPERTY(bool, IsSelect, false)
    QUIZ_PROPERTY(bool, HorizontalLineAcitve, false)  // sic
    QUIZ_PROPERTY(bool, BtnInteractabele, true)       // sic
    QUIZ_PROPERTY(bool, WrongActive, false)
    QUIZ_PROPERTY(int32_t, AnswerItemImage, 0)
    QUIZ_PROPERTY(int32_t, SelectBG, 0)
    QUIZ_PROPERTY(int32_t, SelectError, 0)
};
