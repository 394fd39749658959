/*
 * Holds the player's state in static fields and moves it from a login reply into them. A reply
 * goes first through MissingLoginKey and then, if nothing is missing, through ApplyLogin, which
 * reads the required keys with a throwing lookup. Reset puts the starting values back, so each
 * default is written twice, once in the definitions and once there, and the two must agree.
 */
#include "game/core/UserInfo.h"

#include "game/core/DataUtil.h"
#include "game/core/Utils.h"

#include <algorithm>

using nlohmann::json;

// -1 stands for "no player yet"; ApplyLogin replaces it with the id from the reply.
int64_t UserInfo::PlayerID = -1;
engine::DateTime UserInfo::ServerTime;
int32_t UserInfo::PlayerLevel = 0;
int32_t UserInfo::SignDayNum = 0;
engine::DateTime UserInfo::AddHpTime;
int32_t UserInfo::CashId = 0;
std::vector<int32_t> UserInfo::ReceivedCashIds;
int32_t UserInfo::NowLevel = 0;
std::string UserInfo::UserAlias;
int32_t UserInfo::NowLevelAnswer = 0;
int32_t UserInfo::NowBlood = 3;
// No login key feeds this field, so the value stays at 10 through ApplyLogin.
int32_t UserInfo::RedMax = 10;
int32_t UserInfo::RedProgress = 1;
int64_t UserInfo::DiamondCnt = 0;
std::shared_ptr<engine::gfx::Texture> UserInfo::UserAvatar;
int32_t UserInfo::DoubleDiamond = 0;
int32_t UserInfo::AdRedCount = 0;
bool UserInfo::IsDouble = false;
int32_t UserInfo::RedNum = 0;
std::optional<std::string> UserInfo::WXOpenid;
std::vector<int32_t> UserInfo::ReceivedTaskIds;
std::string UserInfo::Version;
int32_t UserInfo::PhoneShard = 0;
int32_t UserInfo::LastLotteryCount = 0;
engine::DateTime UserInfo::LastLotteryDate;
int32_t UserInfo::ActivityAmount = 0;
engine::DateTime UserInfo::ActivityDate;
engine::DateTime UserInfo::RegisterDate;
engine::DateTime UserInfo::guagualeDate;
int32_t UserInfo::guagualeCount = 0;

namespace {

// at() throws when the key is absent, so these two helpers suit only keys already checked through
// LoginKeys().
int32_t Int(const json& data, const char* key) { return DataUtil::ToInt(data.at(key), 0); }
int64_t Long(const json& data, const char* key) { return DataUtil::ToInt64(data.at(key), 0); }

// Adds to the list without clearing it, and leaves it alone when the key is absent or holds
// something other than an array. A repeated id does no harm to HasTaskId and HasCashId, which only
// ask whether it occurs.
void AppendIds(const json& data, const char* key, std::vector<int32_t>& into) {
    auto it = data.find(key);
    if (it == data.end() || !it->is_array()) return;
    for (auto& v : *it) into.push_back(DataUtil::ToInt(v, 0));
}

}  // namespace

bool UserInfo::HasTaskId(int32_t id) {
    return std::find(ReceivedTaskIds.begin(), ReceivedTaskIds.end(), id) != ReceivedTaskIds.end();
}

bool UserInfo::HasCashId(int32_t id) {
    return std::find(ReceivedCashIds.begin(), ReceivedCashIds.end(), id) != ReceivedCashIds.end();
}

// A key that ApplyLogin newly reads with at() has to be added here as well, or an incomplete reply
// passes the check and throws halfway through.
const std::vector<std::string>& UserInfo::LoginKeys() {
    static const std::vector<std::string> keys = {
        "playerId",  "diamond",      "serverTime", "level",       "userLevel",        "signDayNum",
        "hp",        "addHpTime",    "nickName",   "cashId",      "phoneShard",       "lastLotteryCount",
        "lastLotteryDate", "activityAmount", "activityDate", "registerDate", "redEnergy", "doubleDiamond",
        "double",    "adRedCount",   "redNum",     "wxOpenid",    "headUrl",          "guagualeDate",
        "guagualeCount"};
    return keys;
}

std::string UserInfo::MissingLoginKey(const json& data) {
    // A reply that is not an object is reported as lacking "playerId", so the caller's test for a
    // non-empty result covers malformed replies too.
    if (!data.is_object()) return LoginKeys().front();
    for (auto& key : LoginKeys())
        if (!data.contains(key)) return key;
    return {};
}

// Fields are assigned one after another with no rollback: an exception from a missing key leaves
// the earlier ones already changed.
std::string UserInfo::ApplyLogin(const json& data) {
    PlayerID = Long(data, "playerId");
    DiamondCnt = Long(data, "diamond");
    ServerTime = Utils::TimeStampToDateTime(Long(data, "serverTime"));
    // The reply's level is one behind the level to play: 0 in the reply gives NowLevel 1, and 4
    // gives 5.
    NowLevel = Int(data, "level") + 1;
    PlayerLevel = Int(data, "userLevel");
    SignDayNum = Int(data, "signDayNum");
    NowBlood = Int(data, "hp");
    AddHpTime = Utils::TimeStampToDateTime(Long(data, "addHpTime"));
    UserAlias = DataUtil::TextForm(data.at("nickName"));
    CashId = Int(data, "cashId");
    PhoneShard = Int(data, "phoneShard");
    LastLotteryCount = Int(data, "lastLotteryCount");
    // This date and the next two are read at UTC+8, while serverTime, addHpTime and guagualeDate
    // use the device's zone. 17:00 UTC on 1 January is already 2 January here, so calendar days
    // from the two groups may differ.
    LastLotteryDate = Utils::ToDateTime(Long(data, "lastLotteryDate"));
    ActivityAmount = Int(data, "activityAmount");
    ActivityDate = Utils::ToDateTime(Long(data, "activityDate"));
    RegisterDate = Utils::ToDateTime(Long(data, "registerDate"));

    AppendIds(data, "taskIds", ReceivedTaskIds);
    AppendIds(data, "receivedCashIds", ReceivedCashIds);

    RedProgress = Int(data, "redEnergy");
    DoubleDiamond = Int(data, "doubleDiamond");
    // Accepts both true/false and a number, where anything but 0 means true.
    IsDouble = data.at("double").is_boolean() ? data.at("double").get<bool>() : Int(data, "double") != 0;
    AdRedCount = Int(data, "adRedCount");
    RedNum = Int(data, "redNum");
    const json& openid = data.at("wxOpenid");
    // Null clears the optional, which keeps "no id" distinct from an id that is an empty text.
    if (openid.is_null()) WXOpenid.reset();
    else WXOpenid = DataUtil::TextForm(openid);
    // Not stored in a field: the address goes back to the caller, and UserAvatar is left
    // untouched.
    std::string headUrl = DataUtil::TextForm(data.at("headUrl"));
    guagualeDate = Utils::TimeStampToDateTime(Long(data, "guagualeDate"));
    guagualeCount = Int(data, "guagualeCount");
    return headUrl;
}

void UserInfo::Reset() {
    PlayerID = -1;
    ServerTime = {};
    PlayerLevel = 0;
    SignDayNum = 0;
    AddHpTime = {};
    CashId = 0;
    ReceivedCashIds.clear();
    NowLevel = 0;
    UserAlias.clear();
    NowLevelAnswer = 0;
    NowBlood = 3;
    RedMax = 10;
    RedProgress = 1;
    DiamondCnt = 0;
    UserAvatar.reset();
    DoubleDiamond = 0;
    AdRedCount = 0;
    IsDouble = false;
    RedNum = 0;
    WXOpenid.reset();
    ReceivedTaskIds.clear();
    Version.clear();
    PhoneShard = 0;
    LastLotteryCount = 0;
    LastLotteryDate = {};
    ActivityAmount = 0;
    ActivityDate = {};
    RegisterDate = {};
    guagualeDate = {};
    guagualeCount = 0;
}

// The id in the key keeps players on one device apart: player 42 uses "lastSign_42".
std::string SettingKeys::LastSign(int64_t playerId) { return "lastSign_" + std::to_string(playerId); }
