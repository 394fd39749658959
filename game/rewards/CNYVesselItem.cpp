/*
 * Turns one row's amount and three flags into the values of its bound properties. The plain fields
 * hold the state and the SetUI overloads publish it, so a change made through SetValue reaches the
 * properties only with the next SetUI. A click selects the row, publishes that and then passes its
 * ID to OnClick.
 */
#include "game/rewards/CNYVesselItem.h"

#include <cmath>
#include <cstdio>

const engine::meta::TypeInfo& CNYVesselItem::StaticType() {
    using engine::meta::Access;
    static const auto type =
        engine::meta::TypeInfo::Make<CNYVesselItem, UIBinding::ItemContext>("CNYVesselItem")
            .Field("_privateRedNumberProperty", &CNYVesselItem::_privateRedNumberProperty, Access::NonPublic)
            .Field("_privateFlagActiveProperty", &CNYVesselItem::_privateFlagActiveProperty, Access::NonPublic)
            .Field("_privateFlagImageProperty", &CNYVesselItem::_privateFlagImageProperty, Access::NonPublic)
            .Field("_privateIndexImageProperty", &CNYVesselItem::_privateIndexImageProperty, Access::NonPublic)
            .Field("_privateRedPackIndexProperty", &CNYVesselItem::_privateRedPackIndexProperty, Access::NonPublic);
    return type;
}

std::string CNYVesselItem::ShortAmount(float yuan) {
    // The table's floats carry noise (0.3f is 0.30000001): round to fen first, then drop the
    // trailing zeros.
    const long long fen = std::llround(static_cast<double>(yuan) * 100.0);
    char buf[32];
    // 0.3 yuan is 30 fen and goes from "0.30" to "0.3"; 5 yuan goes from "5.00" to "5." and then
    // "5".
    std::snprintf(buf, sizeof buf, "%lld.%02lld", fen / 100, std::llabs(fen % 100));
    std::string text = buf;
    // Between -99 and -1 fen the whole part is 0 and prints no sign, so it is put back: -30 fen
    // ends as "-0.3".
    if (fen < 0 && fen > -100) text = "-" + text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

void CNYVesselItem::Click() {
    // Only this row changes; the IsSelect of other rows is not touched here.
    IsSelect = true;
    SetUI();
    if (OnClick) OnClick(ID);
}

void CNYVesselItem::SetUI(float number) {
    Numbers = number;
    SetUI();
}

void CNYVesselItem::SetUI() {
    _privateRedNumberProperty.SetValue(ShortAmount(Numbers), false);
    SetFlags();
    BGSetter();
    _privateRedPackIndexProperty.SetValue(IsSelect ? 0 : 1, false);
}

void CNYVesselItem::SetFlags() {
    _privateFlagActiveProperty.SetValue(IsGetted || IsNewer, false);
    // Withdrawn wins over new when both are set.
    _privateFlagImageProperty.SetValue(IsGetted ? 0 : (IsNewer ? 1 : 0), false);
}

void CNYVesselItem::BGSetter() { _privateIndexImageProperty.SetValue(IsSelect, false); }

void CNYVesselItem::SetValue(bool isgetted, bool isnewer, bool isselect) {
    IsGetted = isgetted;
    IsNewer = isnewer;
    IsSelect = isselect;
}
