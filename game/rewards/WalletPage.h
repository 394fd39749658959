#pragma once
// The coin history: recent coin rewards, newest first, with today's sum (the last 24 hours) and
// the rest of the balance.
#include "game/ui/Collection.h"
#include "game/ui/Context.h"
#include "game/ui/Property.h"
#include "game/ui/UIBase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

class WalletPage : public UIRoot<WalletPage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    class WalletItem : public UIBinding::ItemContext {
    public:
        static const engine::meta::TypeInfo& StaticType();
        const engine::meta::TypeInfo& Type() const override { return StaticType(); }

        UIBinding::Property<std::string> _privateTitleProperty;
        UIBinding::Property<std::string> _privateDateProperty;
        UIBinding::Property<std::string> _privateNumberProperty;

        std::string Title() const { return _privateTitleProperty.GetValue().value_or(""); }
        std::string Date() const { return _privateDateProperty.GetValue().value_or(""); }
        std::string Number() const { return _privateNumberProperty.GetValue().value_or(""); }
    };

    UIBinding::Property<std::string> _privateTodayJewel_TextProperty;
    UIBinding::Property<std::string> _privateTotalJewel_TextProperty;
    UIBinding::Property<bool> _privateEmptyActiveProperty{true};

    std::string TodayJewel_Text() const { return _privateTodayJewel_TextProperty.GetValue().value_or(""); }
    std::string TotalJewel_Text() const { return _privateTotalJewel_TextProperty.GetValue().value_or(""); }
    bool EmptyActive() const { return _privateEmptyActiveProperty.GetValue(); }
    UIBinding::Collection<WalletItem>& WalletItemCollection() { return list_; }

    // The reply of "/game/diamondHistory": an array of {"name", "diamond", "rewardTime"}, oldest
    // first. A record with a missing or mistyped key is skipped (and logged); anything but an
    // array changes nothing.
    void ReadJson(const nlohmann::json& json);
    void Close_Btn_Fun();

protected:
    void OnUIShowBefor() override;
    void OnDestroy() override;

private:
    UIBinding::Collection<WalletItem> list_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
