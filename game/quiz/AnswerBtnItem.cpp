#include "game/quiz/AnswerBtnItem.h"

const engine::meta::TypeInfo& AnswerBtnItem::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<AnswerBtnItem, UIBinding::ItemContext>("AnswerBtnItem")
                                 .Field("AnswerBtnID", &AnswerBtnItem::AnswerBtnID)
                                 QUIZ_PROPERTY_FIELD(AnswerBtnItem, AnswerText)
                                 QUIZ_PROPERTY_FIELD(AnswerBtnItem, SelectAcitve)
                                 QUIZ_PROPERTY_FIELD(AnswerBtnItem, IsSelect)
                                 QUIZ_PROPERTY_FIELD(AnswerBtnItem, HorizontalLineAcitve)
                                 QUIZ_PROPERTY_FIELD(AnswerBtnItem, BtnInteractabele)
                                 QUIZ_PROPERTY_FIELD(AnswerBtnItem, WrongActive)
                                 QUIZ_PROPERTY_FIELD(AnswerBtnItem, AnswerItemImage)
                                 QUIZ_PROPERTY_FIELD(AnswerBtnItem, SelectBG)
                                 QUIZ_PROPERTY_FIELD(AnswerBtnItem, SelectError);
    return type;
}
