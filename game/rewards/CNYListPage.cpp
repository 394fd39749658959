/*
 * Fetches the withdrawal history each time the page is about to show and turns it into bound rows
 * of ready-made text. OnUIShowBefor sends the request, and its reply goes as JSON text to
 * ReadJson, which checks each record, formats times and amount through the static helpers and
 * fills the rows in order. A shared flag, cleared in OnDestroy, tells a late reply that the page
 * is gone.
 */
#include "game/rewards/CNYListPage.h"

#include "engine/base/Log.h"
#include "game/net/HttpHandler.h"

#include <cstdio>
#include <cstdlib>

const engine::meta::TypeInfo& CNYListPage::CNYItem::StaticType() {
    using engine::meta::Access;
    static const auto type =
        engine::meta::TypeInfo::Make<CNYItem, UIBinding::ItemContext>("CNYItem")
            .Field("_privateDateTime1Property", &CNYItem::_privateDateTime1Property, Access::NonPublic)
            .Field("_privateDateTime2Property", &CNYItem::_privateDateTime2Property, Access::NonPublic)
            .Field("_privateNumberProperty", &CNYItem::_privateNumberProperty, Access::NonPublic);
    return type;
}

const engine::meta::TypeInfo& CNYListPage::StaticType() {
    using engine::meta::Access;
    static const auto type =
        engine::meta::TypeInfo::Make<CNYListPage, UIRoot<CNYListPage>>("CNYListPage")
            .Field("_privateEmptyActiveProperty", &CNYListPage::_privateEmptyActiveProperty, Access::NonPublic)
            .Accessor<CNYListPage>("CNYListCollection", &CNYListPage::CNYListCollection)
            .Method("Close_Btn_Fun", &CNYListPage::Close_Btn_Fun);
    return type;
}

engine::DateTime CNYListPage::StartDateTime() {
    static const engine::DateTime start = engine::DateTime::FromParts(1970, 1, 1, 8, 0);
    return start;
}

// The eight hours are already in the start value, so no zone conversion follows: 0 gives
// "1970-01-01 08:00" and 60000 gives "1970-01-01 08:01".
std::string CNYListPage::FormatServerTime(int64_t unixMs) {
    return StartDateTime().AddTicks(unixMs * engine::kTicksPerMillisecond).Format("yyyy-MM-dd HH:mm");
}

std::string CNYListPage::FenToYuan(int64_t fen) {
    char buf[32];
    // The sign is written apart because integer division would lose it: -5 / 100 is 0, yet -5 fen
    // must read "-0.05". 12345 gives "123.45".
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", fen < 0 ? "-" : "", std::llabs(fen) / 100, std::llabs(fen) % 100);
    return buf;
}

void CNYListPage::OnUIShowBefor() {
    // The page shows at once with what it had; the rows follow the reply.
    HttpHandler::CashHistory([alive = alive_](const nlohmann::json& data) {
        // The flag is captured by value as a shared pointer, so it can still be read after the
        // page is destroyed.
        if (!*alive || data.is_null()) return;
        if (auto* page = Instance()) page->ReadJson(data.dump());
    });
}

void CNYListPage::OnDestroy() {
    *alive_ = false;
    UIRoot<CNYListPage>::OnDestroy();
}

void CNYListPage::ReadJson(const std::string& text) {
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // catches.
    const nlohmann::json records = nlohmann::json::parse(text, nullptr, false);
    if (records.is_discarded() || !records.is_array()) {
        engine::log::Warning("withdrawal history: the reply is not a list; the page keeps its rows");
        return;
    }
    int row = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        const bool whole = r.is_object() && r.contains("amount") && r["amount"].is_number_integer() &&
                           r.contains("createTime") && r["createTime"].is_number_integer() &&
                           r.contains("dealWithTime") && r["dealWithTime"].is_number_integer();
        if (!whole) {
            engine::log::Warning("withdrawal history: record {} lacks amount, createTime or dealWithTime; skipped", i);
            continue;
        }
        // Rows are counted apart from records, so a skipped record leaves no gap: if record 1 of
        // three is bad, records 0 and 2 fill rows 0 and 1. Existing rows are reused before new
        // ones are added.
        CNYItem* item = list_.GetItem(row);
        if (!item) {
            list_.Add(std::make_shared<CNYItem>());
            item = list_.GetItem(row);
        }
        item->_privateDateTime1Property.SetValue(FormatServerTime(r["createTime"].get<int64_t>()), false);
        item->_privateDateTime2Property.SetValue(FormatServerTime(r["dealWithTime"].get<int64_t>()), false);
        item->_privateNumberProperty.SetValue(FenToYuan(r["amount"].get<int64_t>()), false);
        ++row;
    }
    // The flag follows the rows held, not the size of the reply.
    _privateEmptyActiveProperty.SetValue(list_.Count() == 0, false);
}

void CNYListPage::Close_Btn_Fun() { Disable(); }
