#pragma once
// The client's picture of the logged-in player: process-wide fields filled by the login reply and
// updated by level reports and claims. The server is authoritative; this only copies what it says.
#include "engine/base/DateTime.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::gfx {
class Texture;
}

class UserInfo {
public:
    static int64_t PlayerID;
    static engine::DateTime ServerTime;
    static int32_t PlayerLevel;
    static int32_t SignDayNum;
    static engine::DateTime AddHpTime;
    static int32_t CashId;
    static std::vector<int32_t> ReceivedCashIds;
    static int32_t NowLevel;
    static std::string UserAlias;
    static int32_t NowLevelAnswer;
    static int32_t NowBlood;
    static int32_t RedMax;
    static int32_t RedProgress;
    static int64_t DiamondCnt;
    static std::shared_ptr<engine::gfx::Texture> UserAvatar;
    static int32_t DoubleDiamond;
    static int32_t AdRedCount;
    static bool IsDouble;
    static int32_t RedNum;
    static std::optional<std::string> WXOpenid;
    static std::vector<int32_t> ReceivedTaskIds;
    static std::string Version;
    static int32_t PhoneShard;
    static int32_t LastLotteryCount;
    static engine::DateTime LastLotteryDate;
    static int32_t ActivityAmount;
    static engine::DateTime ActivityDate;
    static engine::DateTime RegisterDate;
    static engine::DateTime guagualeDate;
    static int32_t guagualeCount;

    static bool HasTaskId(int32_t id);
    static bool HasCashId(int32_t id);

    // The keys every login reply must carry, in the order the handler reads them ("taskIds" and
    // "receivedCashIds" are optional and not listed).
    static const std::vector<std::string>& LoginKeys();
    // The first key of LoginKeys() that `data` lacks (a JSON null counts as present), or "".
    static std::string MissingLoginKey(const nlohmann::json& data);

    // Fills the fields from a complete login reply (check MissingLoginKey first) and returns the
    // avatar address ("headUrl" as text).
    static std::string ApplyLogin(const nlohmann::json& data);

    // Back to the values of a fresh start.
    static void Reset();
};

// The keys of the persisted settings store, in one place.
namespace SettingKeys {
inline constexpr const char* FirstOpen = "FirstOpen";
inline constexpr const char* CanShowSplashAd = "CanShowSplashAd";
inline constexpr const char* FirstOppo = "FirstOppo";
inline constexpr const char* OppoTime = "OppoTime";
inline constexpr const char* TomorrowOppo = "TomorrowOppo";
inline constexpr const char* Quick = "Quick";
inline constexpr const char* Opport = "Opport";
inline constexpr const char* OpenGameCount = "OpenGameCount";
inline constexpr const char* NoviceRedCount = "NoviceRedCount";
inline constexpr const char* CnyLastTime = "CnyLastTime";
inline constexpr const char* overCardList = "overCardList";
// "lastSign_" followed by the player id in decimal.
std::string LastSign(int64_t playerId);
}  // namespace SettingKeys
