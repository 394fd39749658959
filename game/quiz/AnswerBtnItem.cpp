/*
 * Builds an answer card's bindable state and registers it under the names that the scene's
 * bindings use. Each property object is created in the constructor, so the accessors in the header
 * can dereference them without a null check.
 */
#include "game/quiz/AnswerBtnItem.h"

using engine::meta::Access;
using UIBinding::Property;

// The strings have to match the scene's binding names, misspellings included. Correcting one only
// here would cut that binding.
const engine::meta::TypeInfo& AnswerBtnItem::StaticType() {
    static const auto type =
        engine::meta::TypeInfo::Make<AnswerBtnItem, UIBinding::ItemContext>("AnswerBtnItem")
            .Field("AnswerBtnID", &AnswerBtnItem::AnswerBtnID)
            .Field("_privateAnswerTextProperty", &AnswerBtnItem::_privateAnswerTextProperty, Access::NonPublic)
            .Field("_privateSelectAcitveProperty", &AnswerBtnItem::_privateSelectAcitveProperty, Access::NonPublic)
            .Field("_privateIsSelectProperty", &AnswerBtnItem::_privateIsSelectProperty, Access::NonPublic)
            .Field("_privateHorizontalLineAcitveProperty", &AnswerBtnItem::_privateHorizontalLineAcitveProperty, Access::NonPublic)
            .Field("_privateBtnInteractabeleProperty", &AnswerBtnItem::_privateBtnInteractabeleProperty, Access::NonPublic)
            .Field("_privateWrongActiveProperty", &AnswerBtnItem::_privateWrongActiveProperty, Access::NonPublic)
            .Field("_privateAnswerItemImageProperty", &AnswerBtnItem::_privateAnswerItemImageProperty, Access::NonPublic)
            .Field("_privateSelectBGProperty", &AnswerBtnItem::_privateSelectBGProperty, Access::NonPublic)
            .Field("_privateSelectErrorProperty", &AnswerBtnItem::_privateSelectErrorProperty, Access::NonPublic);
    return type;
}

// Gives ID 0, which matches no right answer, since answers run from 1 to 3.
AnswerBtnItem::AnswerBtnItem() : AnswerBtnItem(0) {}

// A new card is clickable and unselected, with its three image indexes at 0. The title has no
// value until MainPage::SetAnswer fills it, and AnswerText reads that as an empty string.
AnswerBtnItem::AnswerBtnItem(int32_t id)
    : AnswerBtnID(id),
      _privateAnswerTextProperty(std::make_unique<Property<std::string>>()),
      _privateSelectAcitveProperty(std::make_unique<Property<bool>>()),
      _privateIsSelectProperty(std::make_unique<Property<bool>>(false)),
      _privateHorizontalLineAcitveProperty(std::make_unique<Property<bool>>()),
      _privateBtnInteractabeleProperty(std::make_unique<Property<bool>>(true)),
      _privateWrongActiveProperty(std::make_unique<Property<bool>>()),
      _privateAnswerItemImageProperty(std::make_unique<Property<int32_t>>(0)),
      _privateSelectBGProperty(std::make_unique<Property<int32_t>>(0)),
      _privateSelectErrorProperty(std::make_unique<Property<int32_t>>(0)) {}
