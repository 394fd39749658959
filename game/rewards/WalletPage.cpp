/*
 * Fills the coin history from the server each time the page is about to show. OnUIShowBefor sends
 * the request, and ReadJson later turns the reply into bound rows, reusing existing WalletItem
 * objects, and sets the two sums and the empty flag. Until the reply comes, the page shows what it
 * held before. A shared alive flag links the request to the page's lifetime.
 */
#include "game/rewards/WalletPage.h"

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/CNYListPage.h"

#include <vector>

const engine::meta::TypeInfo& WalletPage::WalletItem::StaticType() {
    using engine::meta::Access;
    static const auto type = engine::meta::TypeInfo::Make<WalletItem, UIBinding::ItemContext>("WalletItem")
                                 .Field("_privateTitleProperty", &WalletItem::_privateTitleProperty, Access::NonPublic)
                                 .Field("_privateDateProperty", &WalletItem::_privateDateProperty, Access::NonPublic)
                                 .Field("_privateNumberProperty", &WalletItem::_privateNumberProperty, Access::NonPublic);
    return type;
}

const engine::meta::TypeInfo& WalletPage::StaticType() {
    using engine::meta::Access;
    static const auto type =
        engine::meta::TypeInfo::Make<WalletPage, UIRoot<WalletPage>>("WalletPage")
            .Field("_privateTodayJewel_TextProperty", &WalletPage::_privateTodayJewel_TextProperty, Access::NonPublic)
            .Field("_privateTotalJewel_TextProperty", &WalletPage::_privateTotalJewel_TextProperty, Access::NonPublic)
            .Field("_privateEmptyActiveProperty", &WalletPage::_privateEmptyActiveProperty, Access::NonPublic)
            .Accessor<WalletPage>("WalletItemCollection", &WalletPage::WalletItemCollection)
            .Method("Close_Btn_Fun", &WalletPage::Close_Btn_Fun);
    return type;
}

void WalletPage::OnUIShowBefor() {
    // The callback holds its own reference to the flag, so it can still read it when the reply
    // arrives after the page is destroyed. A null reply leaves the page as it was.
    HttpHandler::RewardHistory([alive = alive_](const nlohmann::json& data) {
        if (!*alive || data.is_null()) return;
        if (auto* page = Instance()) page->ReadJson(data);
    });
}

void WalletPage::OnDestroy() {
    *alive_ = false;
    UIRoot<WalletPage>::OnDestroy();
}

void WalletPage::ReadJson(const nlohmann::json& json) {
    if (!json.is_array()) {
        engine::log::Warning("coin history: the reply is not a list; the page keeps its rows");
        return;
    }
    // Both sides of "today" on the same fixed UTC+8 wall clock, so the device's zone cannot
    // shift the 24 hours.
    const engine::DateTime now = CNYListPage::StartDateTime().AddTicks(engine::UtcNowMs() * engine::kTicksPerMillisecond);
    int64_t today = 0;
    int row = 0;
    // The reply is oldest first, so walking it backward puts the newest in row 0. The index is
    // unsigned, so it is tested before it is lowered: three records give 2, 1, 0, and an empty
    // array gives no pass.
    for (size_t k = json.size(); k-- > 0;) {
        const auto& r = json[k];
        // Each contains comes before its lookup because operator[] on a const json object requires
        // the key to exist. The type checks keep the get calls below from throwing; a number
        // written as 5.0 or "5" is refused.
        const bool whole = r.is_object() && r.size() > 2 && r.contains("name") && r["name"].is_string() &&
                           r.contains("diamond") && r["diamond"].is_number_integer() && r.contains("rewardTime") &&
                           r["rewardTime"].is_number_integer();
        if (!whole) {
            engine::log::Warning("coin history: record {} lacks name, diamond or rewardTime; skipped", k);
            continue;
        }
        const int64_t diamond = r["diamond"].get<int64_t>();
        const int64_t ms = r["rewardTime"].get<int64_t>();
        const engine::DateTime time = CNYListPage::StartDateTime().AddTicks(ms * engine::kTicksPerMillisecond);
        // A sliding window, not a calendar day: a reward from 23 hours ago counts even if its date
        // is yesterday's, one from 25 hours ago does not.
        if ((time - now).Days() == 0) today += diamond;
        // row advances only for accepted records, so a skipped one leaves no gap. An item is added
        // only when the list has none at this position.
        WalletItem* item = list_.GetItem(row);
        if (!item) {
            list_.Add(std::make_shared<WalletItem>());
            item = list_.GetItem(row);
        }
        item->_privateTitleProperty.SetValue(r["name"].get<std::string>(), false);
        item->_privateDateProperty.SetValue(time.Format("yyyy-MM-dd HH:mm"), false);
        item->_privateNumberProperty.SetValue(std::to_string(diamond), false);
        ++row;
    }
    _privateTodayJewel_TextProperty.SetValue(std::to_string(today), false);
    // The balance without today's part: with 5000 coins and 300 of them from today, this shows
    // "4700".
    _privateTotalJewel_TextProperty.SetValue(std::to_string(UserInfo::DiamondCnt - today), false);
    _privateEmptyActiveProperty.SetValue(list_.Count() == 0, false);
}

void WalletPage::Close_Btn_Fun() { Disable(); }
