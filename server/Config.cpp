/*
 * Reads the game's tables and the server's settings from JSON and answers lookups on them.
 * ConfigTables::Parse insists on its top-level keys through Required but reads numbers inside rows
 * leniently through Int and Num. ApplySettingsJson works the other way round: a key may be missing
 * and then keeps its present value, but a number that is given must have the right type.
 * LoadSettingsFile adds the file reading and puts the path into the error text. Bad input is
 * reported as text, with the JSON library's exceptions caught inside.
 */
#include "server/Config.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace server {
namespace {

using nlohmann::json;

// Tolerant number reads, as the client does: integers may come as numbers or numeric texts.
std::optional<long long> AsInt(const json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Whole values only: 5.0 gives 5 and 5.5 gives nothing. Below 9e15 a double still holds
        // every whole number exactly, so the conversion loses nothing.
        if (std::floor(d) == d && std::fabs(d) < 9e15) return static_cast<long long>(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        long long x = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
        // The entire text has to be a number: "12" is read, but "12a" and " 12" are not.
        if (ec == std::errc() && p == s.data() + s.size()) return x;
    }
    return std::nullopt;
}
// A missing key, an unreadable value and a row that is no object all end in the default, so a bad
// number in a table row does not fail the parse.
int Int(const json& o, const char* key, int def = 0) {
    if (!o.is_object() || !o.contains(key)) return def;
    auto v = AsInt(o.at(key));
    return v ? static_cast<int>(*v) : def;
}
double Num(const json& o, const char* key, double def = 0) {
    if (!o.is_object() || !o.contains(key)) return def;
    const auto& v = o.at(key);
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        // stod reads a leading number and ignores what follows, so "1.5x" gives 1.5 here although
        // AsInt would refuse such a text. A text with no number at its start throws and gives the
        // default.
        try { return std::stod(v.get<std::string>()); } catch (...) { return def; }
    }
    return def;
}
// The result refers into o, so o must outlive it. A value that is not an object holds no keys and
// is reported as a missing key.
const json& Required(const json& o, const char* key, json::value_t type) {
    if (!o.contains(key)) throw std::runtime_error(std::string("missing key \"") + key + "\"");
    const auto& v = o.at(key);
    // The parser stores 5 as an unsigned and -5 as a signed integer, which are different value
    // types. Comparing types directly would refuse the 5, so any number passes and AsInt sorts out
    // the rest.
    const bool ok = type == json::value_t::number_integer ? v.is_number() : v.type() == type;
    if (!ok) throw std::runtime_error(std::string("key \"") + key + "\" has the wrong type");
    return v;
}

}  // namespace

// The tables are built in a local and returned whole, so a caller gets all of them or none. error
// may be null.
std::optional<ConfigTables> ConfigTables::Parse(const std::string& text, std::string* error) {
    try {
        const json j = json::parse(text);
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        ConfigTables t;
        const auto& hp = Required(j, "hp", json::value_t::object);
        // Filled by position: the order here must stay that of the struct's members. The same
        // holds for the rows below.
        t.hp = {Int(hp, "init"), Int(hp, "max"), Int(hp, "restore_time"), Int(hp, "restore_num"), Int(hp, "ad_restore_num")};
        // Only its presence and type are checked; nothing of it is stored. The same goes for
        // "notice_time", while "ad_platform_weights" may be of any type.
        Required(j, "onlineReward", json::value_t::object);
        // The section itself must exist; 1800 stands in only when "refresh_time" is missing or
        // unreadable.
        t.scratchRefreshSeconds = Num(Required(j, "guaguale", json::value_t::object), "refresh_time", 1800);
        const auto& lucky = Required(j, "lucky_number", json::value_t::object);
        // The default covers a missing key; a value that is not a text throws and fails the parse.
        const std::string draw = lucky.value("draw_time", std::string("20:00:00"));
        int h = 0, m = 0, s = 0;
        if (std::sscanf(draw.c_str(), "%d:%d:%d", &h, &m, &s) != 3 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
            throw std::runtime_error("\"draw_time\" is not HH:mm:ss");
        // Seconds since midnight: "20:00:00" gives 72000.
        t.drawSeconds = h * 3600 + m * 60 + s;
        if (!j.contains("ad_platform_weights")) throw std::runtime_error("missing key \"ad_platform_weights\"");
        // A row counts as new only when "is_new" reads as exactly 1; a missing flag means false.
        for (const auto& r : Required(j, "cash", json::value_t::array))
            t.cash.push_back({Int(r, "id"), Num(r, "cash_num"), Int(r, "cash_need"), Int(r, "is_new") == 1});
        for (const auto& r : Required(j, "cash_task", json::value_t::array))
            t.cashTasks.push_back({Int(r, "id"), Int(r, "goal"), Num(r, "reward")});
        for (const auto& r : Required(j, "figure", json::value_t::array))
            t.figures.push_back({Int(r, "id"), Int(r, "figure"), Int(r, "level"), Int(r, "reward_num"), Int(r, "reward_type")});
        for (const auto& r : Required(j, "redpocket", json::value_t::array)) {
            const auto& range = Required(r, "redpocket", json::value_t::array);
            // Guards the two index reads below. Further entries are ignored, and a bound that
            // cannot be read becomes 0.
            if (range.size() < 2) throw std::runtime_error("a \"redpocket\" range needs two numbers");
            t.redpockets.push_back({static_cast<int>(AsInt(range[0]).value_or(0)), static_cast<int>(AsInt(range[1]).value_or(0)),
                                    Int(r, "id"), Int(r, "interval"), Int(r, "reward_min"), Int(r, "reward_max")});
        }
        for (const auto& r : Required(j, "task", json::value_t::array))
            t.tasks.push_back({Int(r, "id"), Int(r, "type"), Int(r, "goal"), Int(r, "reward")});
        for (const auto& r : Required(j, "sign", json::value_t::array)) t.signs.push_back({Int(r, "id"), Int(r, "reward")});
        // Required lets a fraction through as a number, but AsInt refuses it, so 2.5 ends up as 0.
        t.needPhoneShard = static_cast<int>(AsInt(Required(j, "need_phone_shard", json::value_t::number_integer)).value_or(0));
        t.lotteryCount = static_cast<int>(AsInt(Required(j, "lottery_count", json::value_t::number_integer)).value_or(0));
        // Stricter than the other rows: value() throws when the row is no object or the name is no
        // text, and that fails the whole parse.
        for (const auto& r : Required(j, "lottery_items", json::value_t::array))
            t.lotteryItems.push_back({Int(r, "id"), Int(r, "type"), r.value("name", std::string()), Int(r, "num")});
        for (const auto& r : Required(j, "activity_amounts", json::value_t::array))
            t.activities.push_back({Int(r, "amount"), Int(r, "need_day")});
        Required(j, "notice_time", json::value_t::number_integer);
        return t;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

const RedpocketRow* ConfigTables::RedpocketFor(std::int64_t count) const {
    // A count of 0 is treated as the first one. Both ends of a range belong to it, and the first
    // matching row wins: with 1 to 5 and 6 to 10, counts 0 and 5 find the first row and 6 the
    // second. No match gives null.
    const std::int64_t c = count == 0 ? 1 : count;
    for (const auto& r : redpockets)
        if (r.low <= c && c <= r.high) return &r;
    return nullptr;
}

int ConfigTables::RankFor(std::int64_t nowLevel) const {
    // Used when no row matches, as for a level at or below the first threshold.
    int rank = figures.empty() ? 0 : figures.front().id;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const bool last = i + 1 == figures.size();
        // A threshold must be passed, not just reached. With levels 0, 10 and 20, nowLevel 10
        // still gives the first figure, 11 the second and 25 the third. The rows are expected in
        // ascending order, since each one is compared with its successor.
        if (figures[i].level < nowLevel && (last || figures[i + 1].level >= nowLevel)) rank = figures[i].id;
    }
    return rank;
}

const FigureRow* ConfigTables::Figure(int id) const {
    for (const auto& f : figures)
        if (f.id == id) return &f;
    return nullptr;
}

int GameRules::Advertising(const std::string& channel, const std::string& version) const {
    // The most specific entry wins: channel with version, then channel, then the general default.
    // A channel that lists versions but not this one falls through to its own default.
    if (auto c = advertisingVersions.find(channel); c != advertisingVersions.end())
        if (auto v = c->second.find(version); v != c->second.end()) return v->second;
    if (auto c = advertisingChannels.find(channel); c != advertisingChannels.end()) return c->second;
    return advertisingDefault;
}

GameRules GameRules::Defaults() {
    GameRules r;
    // Each entry is type, value, weight, as ApplySettingsJson reads them; the weights add up to
    // 100.
    r.scratchPrizes = {{1, 100, 30}, {1, 200, 25}, {1, 500, 14}, {1, 1000, 5}, {2, 300, 15}, {2, 500, 8}, {2, 1000, 3}};
    // Key to weight, again adding up to 100.
    r.rouletteWeights = {{1, 30}, {2, 20}, {3, 18}, {4, 2}, {5, 12}, {6, 10}, {7, 7}, {8, 1}};
    // One row for each number of matches, so the position carries the meaning: the fourth row,
    // 3000 and 5000, belongs to three matches.
    r.lotteryPrizes = {{0, 200}, {100, 300}, {500, 1000}, {3000, 5000}, {20000, 50000}, {200000, 1000000}};
    return r;
}

// Values are written to out as they are read, so after an error it may be partly changed and is
// not to be used.
std::optional<std::string> ApplySettingsJson(const json& j, ServerSettings* out) {
    try {
        if (!j.is_object()) return "the settings are not a JSON object";
        auto& r = out->rules;
        auto getInt = [&](const json& o, const char* key, int& dst) {
            if (!o.contains(key)) return;
            // Stricter than AsInt: the text "5" and the number 5.0 are both refused.
            if (!o.at(key).is_number_integer()) throw std::runtime_error(std::string("\"") + key + "\" must be an integer");
            dst = o.at(key).get<int>();
        };
        if (j.contains("server")) {
            const auto& s = j.at("server");
            if (!s.is_object()) return "\"server\" must be an object";
            if (s.contains("listen")) out->listen = s.at("listen").get<std::string>();
            getInt(s, "port", out->port);
            if (s.contains("dataDir")) out->dataDir = s.at("dataDir").get<std::string>();
            if (s.contains("keys")) out->keysFile = s.at("keys").get<std::string>();
            if (s.contains("hideMode")) out->hideMode = s.at("hideMode").get<bool>();
            if (s.contains("content")) out->contentDir = s.at("content").get<std::string>();
            if (s.contains("songs")) out->songsDir = s.at("songs").get<std::string>();
            // Starts from the present value, so a missing key keeps it. The limit is checked while
            // the number is still signed; a negative one converted first would turn into a huge
            // size.
            int body = static_cast<int>(out->maxBodyBytes);
            getInt(s, "maxBodyBytes", body);
            if (body < 1024) return "\"maxBodyBytes\" must be at least 1024";
            out->maxBodyBytes = static_cast<std::size_t>(body);
            getInt(s, "threads", out->threads);
            getInt(s, "headerDeadlineMillis", out->headerDeadlineMillis);
            getInt(s, "bodyDeadlineMillis", out->bodyDeadlineMillis);
            getInt(s, "idleMillis", out->idleMillis);
            // Checked whenever there is a "server" section, including values that it did not set
            // itself.
            if (out->threads < 1) return "\"threads\" must be at least 1";
            if (out->headerDeadlineMillis < 100 || out->bodyDeadlineMillis < 100 || out->idleMillis < 100)
                return "\"headerDeadlineMillis\", \"bodyDeadlineMillis\" and \"idleMillis\" must be at least 100";
        }
        getInt(j, "zoneOffsetMinutes", r.zoneOffsetMinutes);
        if (j.contains("levelCoins")) {
            getInt(j.at("levelCoins"), "min", r.levelCoinsMin);
            getInt(j.at("levelCoins"), "max", r.levelCoinsMax);
        }
        getInt(j, "minLevelMillis", r.minLevelMillis);
        if (j.contains("novice")) {
            getInt(j.at("novice"), "first", r.noviceFirst);
            getInt(j.at("novice"), "double", r.noviceDouble);
        }
        if (j.contains("scratch")) {
            const auto& s = j.at("scratch");
            getInt(s, "cardsPerBatch", r.scratchCardsPerBatch);
            getInt(s, "earlyMillis", r.scratchEarlyMillis);
            if (s.contains("prizes")) {
                // A given list replaces the earlier one instead of adding to it, as do the
                // roulette weights and lottery prizes below.
                r.scratchPrizes.clear();
                for (const auto& p : s.at("prizes")) r.scratchPrizes.push_back({p.at("type").get<int>(), p.at("value").get<int>(), p.at("weight").get<int>()});
            }
        }
        if (j.contains("roulette") && j.at("roulette").contains("weights")) {
            r.rouletteWeights.clear();
            // JSON object keys are texts, so "3" becomes 3 here; a key that does not start with a
            // number throws and is reported as a bad value.
            for (const auto& [k, v] : j.at("roulette").at("weights").items()) r.rouletteWeights[std::stoi(k)] = v.get<int>();
        }
        if (j.contains("lottery")) {
            const auto& l = j.at("lottery");
            getInt(l, "maxGroups", r.lotteryMaxGroups);
            getInt(l, "maxNumber", r.lotteryMaxNumber);
            if (l.contains("prizes")) {
                r.lotteryPrizes.clear();
                for (const auto& p : l.at("prizes")) r.lotteryPrizes.emplace_back(p.at(0).get<int>(), p.at(1).get<int>());
                // The rows are found by their number of matches, so a shorter or longer list
                // cannot be used.
                if (r.lotteryPrizes.size() != 6) return "\"lottery.prizes\" needs six rows (0 to 5 matches)";
            }
        }
        getInt(j, "winnersCount", r.winnersCount);
        getInt(j, "feedbackMaxChars", r.feedbackMaxChars);
        getInt(j, "requestKeyHours", r.requestKeyHours);
        getInt(j, "requestKeyPurgeMinutes", r.requestKeyPurgeMinutes);
        getInt(j, "sessionDays", r.sessionDays);
        getInt(j, "reportsPerMinute", r.reportsPerMinute);
        if (j.contains("seed")) r.seed = j.at("seed").get<std::uint64_t>();
        if (j.contains("advertising")) {
            const auto& a = j.at("advertising");
            getInt(a, "default", r.advertisingDefault);
            // Unlike the prize lists, channels are merged: those not named here keep their earlier
            // values.
            if (a.contains("channels"))
                for (const auto& [ch, v] : a.at("channels").items()) {
                    // A channel is either a plain number or an object. {"default": 1, "versions":
                    // {"1.2": 0}} gives 1 for the channel and 0 for its version 1.2, the two maps
                    // that Advertising searches.
                    if (v.is_number_integer()) {
                        r.advertisingChannels[ch] = v.get<int>();
                    } else {
                        if (v.contains("default")) r.advertisingChannels[ch] = v.at("default").get<int>();
                        if (v.contains("versions"))
                            for (const auto& [ver, x] : v.at("versions").items()) r.advertisingVersions[ch][ver] = x.get<int>();
                    }
                }
        }
        // These checks come after all the keys because they judge the combined result. A file that
        // only raises "min" above the "max" already in force is refused here.
        if (r.levelCoinsMin < 0 || r.levelCoinsMax < r.levelCoinsMin) return "\"levelCoins\" needs 0 <= min <= max";
        if (r.scratchPrizes.empty()) return "\"scratch.prizes\" must not be empty";
        if (r.requestKeyHours < 24) return "\"requestKeyHours\" must be at least 24";
        if (r.requestKeyPurgeMinutes < 1) return "\"requestKeyPurgeMinutes\" must be at least 1";
        if (r.reportsPerMinute < 1) return "\"reportsPerMinute\" must be at least 1";
        if (r.sessionDays < 1) return "\"sessionDays\" must be at least 1";
        if (r.lotteryMaxNumber < 6 || r.lotteryMaxNumber > 99) return "\"lottery.maxNumber\" must be 6..99";
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string("bad settings value: ") + e.what();
    }
}

std::optional<std::string> LoadSettingsFile(const std::string& path, ServerSettings* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read settings file " + path;
    std::stringstream ss;
    ss << in.rdbuf();
    json j;
    try {
        // Parsed in its own try, so that broken JSON is reported differently from a well-formed
        // file with a bad value.
        j = json::parse(ss.str());
    } catch (const std::exception& e) {
        return "settings file " + path + " is not valid JSON: " + e.what();
    }
    if (auto err = ApplySettingsJson(j, out)) return "settings file " + path + ": " + *err;
    return std::nullopt;
}

}  // namespace server
