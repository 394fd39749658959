/*
 * Turns the text of two JSON configurations into static tables. SetMusicConfig checks every record
 * before it replaces its list, while SetStaticConfig empties its tables first and fills them one
 * by one, with each row type reading its own fields in SetConfig. The Required helpers throw on a
 * missing key or a wrong kind of value, and SetStaticConfig turns that into a logged error and a
 * false result. Lookups walk a table in file order and take the first match.
 */
#include "game/core/ConfigInfo.h"

#include "engine/base/Log.h"
#include "game/core/DataUtil.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"

#include <algorithm>

#include <stdexcept>

using nlohmann::json;

std::vector<json> ConfigInfo::MusicConfigList;
// The leading :: is needed because the static member has the same name as its type and hides it
// inside the class.
std::shared_ptr<::HpConfig> ConfigInfo::HpConfig;
std::vector<CashConfig> ConfigInfo::CashConfigs;
std::vector<FigureConfig> ConfigInfo::FigureConfigs;
std::vector<RedpocketConfig> ConfigInfo::RedpocketConfigs;
std::vector<TaskConfig> ConfigInfo::TaskConfigs;
std::vector<CashTask> ConfigInfo::CashTasks;
std::shared_ptr<::OnlineRewardConfig> ConfigInfo::OnlineRewardConfig;
std::vector<SignConfig> ConfigInfo::SignConfigs;
std::shared_ptr<::LotteryConfig> ConfigInfo::LotteryConfig;
std::shared_ptr<::AmountConfig> ConfigInfo::AmountConfig;
json ConfigInfo::AdWeights;
int32_t ConfigInfo::Notice_Time = 0;
float ConfigInfo::GuaGuaLeRefreshTime = 0;
std::string ConfigInfo::LuckyNumberRefreshTime;

namespace {

// Stricter than the single-number fields: a missing or wrong-kind array throws, which stops the
// whole load. An empty array is accepted, so users of the result must check its size.
std::vector<int32_t> ReadIntArray(const json& dic, const char* key) {
    if (!dic.is_object() || !dic.contains(key) || !dic[key].is_array())
        throw std::runtime_error(std::string("\"") + key + "\" is missing or not an array");
    std::vector<int32_t> out;
    for (auto& v : dic[key]) out.push_back(DataUtil::ToInt(v, 0));
    return out;
}

// The result refers into root, so it can be used only as long as root lives.
const json& Required(const json& root, const char* key) {
    auto it = root.find(key);
    if (it == root.end()) throw std::runtime_error(std::string("missing key \"") + key + "\"");
    return *it;
}

const json& RequiredObject(const json& root, const char* key) {
    const json& v = Required(root, key);
    if (!v.is_object()) throw std::runtime_error(std::string("\"") + key + "\" is not an object");
    return v;
}

const json& RequiredArray(const json& root, const char* key) {
    const json& v = Required(root, key);
    if (!v.is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not an array");
    return v;
}

// T needs a default constructor and a SetConfig that takes JSON. The rows are collected locally,
// so if one of them throws, the caller's table is not assigned and stays empty. An empty array
// gives an empty table and is no error.
template <class T>
std::vector<T> ReadRows(const json& root, const char* key) {
    std::vector<T> rows;
    for (auto& element : RequiredArray(root, key)) {
        T row;
        row.SetConfig(element);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

void HpConfig::SetConfig(const json& dic) {
    Init = DataUtil::TryGetInt(dic, "init", 0);
    Max = DataUtil::TryGetInt(dic, "max", 0);
    RestoreTime = DataUtil::TryGetInt(dic, "restore_time", 0);
    RestoreNum = DataUtil::TryGetInt(dic, "restore_num", 0);
    AdRestoreNum = DataUtil::TryGetInt(dic, "ad_restore_num", 0);
}

void OnlineRewardConfig::SetConfig(const json& dic) {
    DayTimes = DataUtil::TryGetInt(dic, "day_times", 0);
    MaxTimes = DataUtil::TryGetInt(dic, "max_times", 0);
    RewardNum = DataUtil::TryGetInt(dic, "reward_num", 0);
    NeedTime = DataUtil::TryGetInt(dic, "need_time", 0);
}

void CashConfig::SetConfig(const json& dic) {
    Id = DataUtil::TryGetInt(dic, "id", 0);
    CashNum = DataUtil::TryGetFloat(dic, "cash_num", 0);
    CashNeed = DataUtil::TryGetInt(dic, "cash_need", 0);
    // Only the number 1 means new; 0, 2 and a missing key all give false.
    IsNew = DataUtil::TryGetInt(dic, "is_new", 0) == 1;
}

void CashTask::SetConfig(const json& dic) {
    Id = DataUtil::TryGetInt(dic, "id", 0);
    Goal = DataUtil::TryGetInt(dic, "goal", 0);
    Reward = DataUtil::TryGetFloat(dic, "reward", 0);
}

void FigureConfig::SetConfig(const json& dic) {
    Id = DataUtil::TryGetInt(dic, "id", 0);
    Figure = DataUtil::TryGetInt(dic, "figure", 0);
    Level = DataUtil::TryGetInt(dic, "level", 0);
    RewardNum = DataUtil::TryGetInt(dic, "reward_num", 0);
    RewardType = DataUtil::TryGetInt(dic, "reward_type", 0);
}

void RedpocketConfig::SetConfig(const json& dic) {
    // The one field of this row that can throw; GetRedPocketCfg later reads its first two numbers
    // as a range.
    Redpocket = ReadIntArray(dic, "redpocket");
    Id = DataUtil::TryGetInt(dic, "id", 0);
    Interval = DataUtil::TryGetInt(dic, "interval", 0);
    SumMin = DataUtil::TryGetInt(dic, "sum_min", 0);
    SumMan = DataUtil::TryGetInt(dic, "sum_max", 0);
    RewardMin = DataUtil::TryGetInt(dic, "reward_min", 0);
    RewardMax = DataUtil::TryGetInt(dic, "reward_max", 0);
}

void TaskConfig::SetConfig(const json& dic) {
    Id = DataUtil::TryGetInt(dic, "id", 0);
    Type1 = DataUtil::TryGetInt(dic, "type", 0);
    Goal = DataUtil::TryGetInt(dic, "goal", 0);
    Reward = DataUtil::TryGetInt(dic, "reward", 0);
    Text = DataUtil::TryGetString(dic, "text", "");
}

void SignConfig::SetConfig(const json& dic) {
    Id = DataUtil::TryGetInt(dic, "id", 0);
    Reward = DataUtil::TryGetInt(dic, "reward", 0);
}

void LevelCashConfig::SetConfig(const json& dic) {
    Level = ReadIntArray(dic, "level");
    Id = DataUtil::TryGetInt(dic, "id", 0);
    Interval = DataUtil::TryGetInt(dic, "interval", 0);
    Reward = DataUtil::TryGetInt(dic, "reward", 0);
}

int32_t LotteryConfig::GetItemType(int32_t id) const {
    for (auto& item : Items)
        if (item.Id == id) return item.Type;
    // An unknown id gives 0, which a caller cannot tell from an item whose type is 0.
    return 0;
}

AmountConfig::Item AmountConfig::GetActivity(int32_t amount) const {
    for (auto& item : Items)
        if (item.Amount == amount) return item;
    // An amount that is not listed comes back with a 0 in place of the needed days, so
    // GetActivity(50) on an empty list gives {50, 0}.
    return Item{amount, 0};
}

AmountConfig::Item AmountConfig::GetDefualtActivity() const {
    // The first entry in file order is the default, so the order in the configuration matters. An
    // empty list gives a blank Item, because front() must not be called on it.
    return Items.empty() ? Item{} : Items.front();
}

bool ConfigInfo::SetMusicConfig(const std::string& text, std::string* error) {
    // With exceptions switched off, bad text gives a discarded value, which is tested below.
    json root = json::parse(text, nullptr, false);
    std::string why;
    if (root.is_discarded()) why = "music.json is not valid JSON";
    else if (!root.is_array()) why = "music.json is not an array of level records";
    else {
        // Stops at the first bad record, as why is then no longer empty. The number in the message
        // counts from 0, so "record 2" is the third one.
        for (size_t i = 0; i < root.size() && why.empty(); ++i)
            if (!root[i].is_object()) why = "music.json record " + std::to_string(i) + " is not an object";
    }
    if (!why.empty()) {
        engine::log::Error("{}", why);
        // The error pointer may be null. The earlier level list is still in place at this point,
        // since it is replaced only after all checks have passed.
        if (error) *error = why;
        return false;
    }
    MusicConfigList.assign(root.begin(), root.end());
    return true;
}

// A false result does not bring the old values back. If "sign" is missing, for example, the tables
// from "hp" to "task" hold new rows, SignConfigs is empty and Notice_Time is 0. Callers have to
// look at the result before they rely on the tables.
bool ConfigInfo::SetStaticConfig(const std::string& text, std::string* error) {
    engine::log::Info("{}", text);

    // Fresh tables first, so that a second call never mixes old and new rows.
    HpConfig = std::make_shared<::HpConfig>();
    // New objects are made instead of clearing the old ones, so code that still holds an earlier
    // shared_ptr keeps the values it had.
    OnlineRewardConfig = std::make_shared<::OnlineRewardConfig>();
    CashConfigs.clear();
    CashTasks.clear();
    FigureConfigs.clear();
    RedpocketConfigs.clear();
    TaskConfigs.clear();
    SignConfigs.clear();
    LotteryConfig = std::make_shared<::LotteryConfig>();
    AmountConfig = std::make_shared<::AmountConfig>();
    AdWeights = json();
    Notice_Time = 0;
    GuaGuaLeRefreshTime = 0;
    LuckyNumberRefreshTime.clear();

    try {
        // Unlike the call in SetMusicConfig, this form throws on bad text, and the catch below
        // reports it together with the errors of the helpers.
        json root = json::parse(text);
        if (!root.is_object()) throw std::runtime_error("config.json is not a JSON object");
        HpConfig->SetConfig(RequiredObject(root, "hp"));
        OnlineRewardConfig->SetConfig(RequiredObject(root, "onlineReward"));
        GuaGuaLeRefreshTime = DataUtil::TryGetFloat(RequiredObject(root, "guaguale"), "refresh_time", 0);
        LuckyNumberRefreshTime = DataUtil::TryGetString(RequiredObject(root, "lucky_number"), "draw_time", "");
        // The key has to exist, but a value of any kind is taken. It is copied because root ends
        // with the try block.
        AdWeights = Required(root, "ad_platform_weights");
        CashConfigs = ReadRows<CashConfig>(root, "cash");
        CashTasks = ReadRows<CashTask>(root, "cash_task");
        FigureConfigs = ReadRows<FigureConfig>(root, "figure");
        RedpocketConfigs = ReadRows<RedpocketConfig>(root, "redpocket");
        TaskConfigs = ReadRows<TaskConfig>(root, "task");
        SignConfigs = ReadRows<SignConfig>(root, "sign");
        LotteryConfig->Need_Phone_Shard = DataUtil::ToInt(Required(root, "need_phone_shard"), 0);
        LotteryConfig->Lottery_Count = DataUtil::ToInt(Required(root, "lottery_count"), 0);
        // These entries go straight into the shared object, not through ReadRows, so their order
        // in the file is kept for GetItemType's first match.
        for (auto& e : RequiredArray(root, "lottery_items")) {
            LotteryConfig->Items.push_back({DataUtil::TryGetInt(e, "id", 0), DataUtil::TryGetInt(e, "type", 0),
                                            DataUtil::TryGetString(e, "name", ""), DataUtil::TryGetInt(e, "num", 0)});
        }
        for (auto& e : RequiredArray(root, "activity_amounts"))
            AmountConfig->Items.push_back({DataUtil::TryGetInt(e, "amount", 0), DataUtil::TryGetInt(e, "need_day", 0)});
        Notice_Time = DataUtil::ToInt(Required(root, "notice_time"), 0);
    } catch (const std::exception& e) {
        std::string why = std::string("config.json could not be read: ") + e.what();
        engine::log::Error("{}", why);
        if (error) *error = why;
        return false;
    }
    return true;
}

// A count of 0 is looked up as 1, and both ends of a range belong to it. With the ranges [1, 5]
// and [6, 10], 0 and 5 find the first row, 6 finds the second and 11 gives nullptr. The pointer
// refers into RedpocketConfigs, so it must not be kept across a Reset or another SetStaticConfig.
const RedpocketConfig* ConfigInfo::GetRedPocketCfg(int32_t adRedCount) {
    int32_t c = adRedCount == 0 ? 1 : adRedCount;
    // Rows with fewer than two numbers are passed over; the size test has to come first, as it
    // guards both index accesses.
    for (auto& row : RedpocketConfigs)
        if (row.Redpocket.size() >= 2 && row.Redpocket[0] <= c && c <= row.Redpocket[1]) return &row;
    return nullptr;
}

// Afterwards the four shared pointers are null, whereas SetStaticConfig leaves each of them with
// an object even when it fails. Code that runs after a reset must therefore test them.
void ConfigInfo::Reset() {
    MusicConfigList.clear();
    HpConfig.reset();
    CashConfigs.clear();
    FigureConfigs.clear();
    RedpocketConfigs.clear();
    TaskConfigs.clear();
    CashTasks.clear();
    OnlineRewardConfig.reset();
    SignConfigs.clear();
    LotteryConfig.reset();
    AmountConfig.reset();
    AdWeights = json();
    Notice_Time = 0;
    GuaGuaLeRefreshTime = 0;
    LuckyNumberRefreshTime.clear();
}

const RedpocketConfig* ConfigInfo::GetRedPocketCfg() { return GetRedPocketCfg(UserInfo::AdRedCount); }

// Gives the index of the item that follows current, or a negative code: -2 when current is not in
// the list, -1 when TimeOverOneDay returns 0 for the two times. The whole Item is compared, so a
// made-up {amount, 0} from GetActivity is normally not found.
int32_t AmountConfig::CheckActivState(const Item& current, const engine::DateTime& joinTime, const engine::DateTime& localTime) const {
    auto it = std::find(Items.begin(), Items.end(), current);
    if (it == Items.end()) return -2;
    if (Utils::TimeOverOneDay(localTime, joinTime) == 0) return -1;
    auto next = static_cast<int32_t>(it - Items.begin()) + 1;
    // After the last item it goes back to 0. With three items, current at index 1 gives 2, and
    // current at index 2 gives 3, which is out of range and becomes 0.
    return next < static_cast<int32_t>(Items.size()) ? next : 0;
}
