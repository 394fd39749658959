#pragma once
// The withdrawal history: each paid withdrawal with the time asked, the time paid and the amount.
// Times are shown in Beijing time (UTC+8) whatever the device's zone.
#include "engine/base/DateTime.h"
#include "game/ui/Collection.h"
#include "game/ui/Context.h"
#include "game/ui/Property.h"
#include "game/ui/UIBase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

class CNYListPage : public UIRoot<CNYListPage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    class CNYItem : public UIBinding::ItemContext {
    public:
        static const engine::meta::TypeInfo& StaticType();
        const engine::meta::TypeInfo& Type() const override { return StaticType(); }

        UIBinding::Property<std::string> _privateDateTime1Property;
        UIBinding::Property<std::string> _privateDateTime2Property;
        UIBinding::Property<std::string> _privateNumberProperty;

        std::string DateTime1() const { return _privateDateTime1Property.GetValue().value_or(""); }
        std::string DateTime2() const { return _privateDateTime2Property.GetValue().value_or(""); }
        std::string Number() const { return _privateNumberProperty.GetValue().value_or(""); }
    };

    UIBinding::Collection<CNYItem>& CNYListCollection() { return list_; }
    // True while the list has no row (the page then says so).
    bool EmptyActive() const { return _privateEmptyActiveProperty.GetValue(); }
    UIBinding::Property<bool> _privateEmptyActiveProperty{true};

    // 1970-01-01 08:00: server times (Unix milliseconds) are added to it.
    static engine::DateTime StartDateTime();
    // A server time as "yyyy-MM-dd HH:mm" in UTC+8.
    static std::string FormatServerTime(int64_t unixMs);
    // Fen as yuan with two decimals: 30 → "0.30".
    static std::string FenToYuan(int64_t fen);

    // The reply of "/game/redHistory": an array of {"amount", "createTime", "dealWithTime"}.
    // A record with a missing or mistyped key is skipped (and logged); anything but an array
    // changes nothing.
    void ReadJson(const std::string& text);
    void Close_Btn_Fun();

protected:
    void OnUIShowBefor() override;
    void OnDestroy() override;

private:
    UIBinding::Collection<CNYItem> list_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
