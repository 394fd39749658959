/*
 * Holds what one answer card shows as separate bindable properties, with a plain getter and setter
 * over each. MainPage writes through the setters and the bound view follows the properties. The
 * properties are owned by unique_ptr, so a card can't be copied; MainPage creates it once as a
 * shared object and afterwards changes only its contents.
 */
#pragma once
// One answer card of the quiz page: an item of MainPage's answer collection. The three items keep
// their IDs (1, 2, 3 = position) for the whole run; a reshuffle moves the titles, not the items.
#include "game/ui/Context.h"
#include "game/ui/Property.h"

#include <cstdint>
#include <memory>
#include <string>

class AnswerBtnItem : public UIBinding::ItemContext {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    AnswerBtnItem();
    explicit AnswerBtnItem(int32_t id);

    // Compared with UserInfo::NowLevelAnswer to judge a pick, and equal to the card's index in the
    // collection plus one: ID 1 sits at index 0.
    int32_t AnswerBtnID = 0;

    std::unique_ptr<UIBinding::Property<std::string>> _privateAnswerTextProperty;
    std::unique_ptr<UIBinding::Property<bool>> _privateSelectAcitveProperty;  // sic: the scene's binding name
    // Separate from the property above; MainPage::SelectAnswer sets both to true for the picked
    // card.
    std::unique_ptr<UIBinding::Property<bool>> _privateIsSelectProperty;
    std::unique_ptr<UIBinding::Property<bool>> _privateHorizontalLineAcitveProperty;  // sic
    std::unique_ptr<UIBinding::Property<bool>> _privateBtnInteractabeleProperty;      // sic
    // Set by MainPage::ShowWrongAnswer when a pick is judged, and cleared before the cards are
    // opened again.
    std::unique_ptr<UIBinding::Property<bool>> _privateWrongActiveProperty;
    std::unique_ptr<UIBinding::Property<int32_t>> _privateAnswerItemImageProperty;
    std::unique_ptr<UIBinding::Property<int32_t>> _privateSelectBGProperty;
    std::unique_ptr<UIBinding::Property<int32_t>> _privateSelectErrorProperty;

    // The text property can be without a value, unlike the bool and int ones, so that case is
    // turned into an empty string.
    std::string AnswerText() const { return _privateAnswerTextProperty->GetValue().value_or(""); }
    void SetAnswerText(const std::string& v) { _privateAnswerTextProperty->SetValue(v, false); }
    bool SelectAcitve() const { return _privateSelectAcitveProperty->GetValue(); }
    void SetSelectAcitve(bool v) { _privateSelectAcitveProperty->SetValue(v, false); }
    bool IsSelect() const { return _privateIsSelectProperty->GetValue(); }
    void SetIsSelect(bool v) { _privateIsSelectProperty->SetValue(v, false); }
    bool HorizontalLineAcitve() const { return _privateHorizontalLineAcitveProperty->GetValue(); }
    void SetHorizontalLineAcitve(bool v) { _privateHorizontalLineAcitveProperty->SetValue(v, false); }
    bool BtnInteractabele() const { return _privateBtnInteractabeleProperty->GetValue(); }
    void SetBtnInteractabele(bool v) { _privateBtnInteractabeleProperty->SetValue(v, false); }
    bool WrongActive() const { return _privateWrongActiveProperty->GetValue(); }
    void SetWrongActive(bool v) { _privateWrongActiveProperty->SetValue(v, false); }
    int32_t AnswerItemImage() const { return _privateAnswerItemImageProperty->GetValue(); }
    void SetAnswerItemImage(int32_t v) { _privateAnswerItemImageProperty->SetValue(v, false); }
    int32_t SelectBG() const { return _privateSelectBGProperty->GetValue(); }
    void SetSelectBG(int32_t v) { _privateSelectBGProperty->SetValue(v, false); }
    int32_t SelectError() const { return _privateSelectErrorProperty->GetValue(); }
    void SetSelectError(int32_t v) { _privateSelectErrorProperty->SetValue(v, false); }
};
