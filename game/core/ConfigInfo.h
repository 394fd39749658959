#pragma once
// The game's tuning tables, filled from "music.json" and "config.json" at start-up.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class DateTime;
}

// Records filled from one key-value map of a configuration file.
class IConfig {
public:
    virtual ~IConfig() = default;
    virtual void SetConfig(const nlohmann::json& dic) = 0;
};

class HpConfig : public IConfig {
public:
    int32_t Init = 0;
    int32_t Max = 0;
    int32_t RestoreTime = 0;
    int32_t RestoreNum = 0;
    int32_t AdRestoreNum = 0;
    void SetConfig(const nlohmann::json& dic) override;
};

class OnlineRewardConfig : public IConfig {
public:
    int32_t DayTimes = 0;
    int32_t MaxTimes = 0;
    int32_t RewardNum = 0;
    int32_t NeedTime = 0;
    void SetConfig(const nlohmann::json& dic) override;
};

class CashConfig : public IConfig {
public:
    int32_t Id = 0;
    float CashNum = 0;
    int32_t CashNeed = 0;
    bool IsNew = false;
    void SetConfig(const nlohmann::json& dic) override;
};

class CashTask : public IConfig {
public:
    int32_t Id = 0;
    int32_t Goal = 0;
    float Reward = 0;
    void SetConfig(const nlohmann::json& dic) override;
};

class FigureConfig : public IConfig {
public:
    int32_t Id = 0;
    int32_t Figure = 0;
    int32_t Level = 0;
    int32_t RewardNum = 0;
    int32_t RewardType = 0;
    void SetConfig(const nlohmann::json& dic) override;
};

class RedpocketConfig : public IConfig {
public:
    std::vector<int32_t> Redpocket;
    int32_t Id = 0;
    int32_t Interval = 0;
    int32_t SumMin = 0;
    int32_t SumMan = 0;
    int32_t RewardMin = 0;
    int32_t RewardMax = 0;
    // Throws std::runtime_error when "redpocket" is missing or not an array.
    void SetConfig(const nlohmann::json& dic) override;
};

class TaskConfig : public IConfig {
public:
    int32_t Id = 0;
    int32_t Type1 = 0;
    int32_t Goal = 0;
    int32_t Reward = 0;
    std::string Text;
    void SetConfig(const nlohmann::json& dic) override;
};

class SignConfig : public IConfig {
public:
    int32_t Id = 0;
    int32_t Reward = 0;
    void SetConfig(const nlohmann::json& dic) override;
};

class LevelCashConfig : public IConfig {
public:
    std::vector<int32_t> Level;
    int32_t Id = 0;
    int32_t Interval = 0;
    int32_t Reward = 0;
    // Throws std::runtime_error when "level" is missing or not an array.
    void SetConfig(const nlohmann::json& dic) override;
};

class LotteryConfig {
public:
    struct Item {
        int32_t Id = 0;
        int32_t Type = 0;
        std::string Name;
        int32_t Num = 0;
    };
    int32_t Need_Phone_Shard = 0;
    int32_t Lottery_Count = 0;
    std::vector<Item> Items;

    int32_t GetItemType(int32_t id) const;
};

class AmountConfig {
public:
    struct Item {
        int32_t Amount = 0;
        int32_t Need_Day = 0;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> Items;

    Item GetActivity(int32_t amount) const;
    Item GetDefualtActivity() const;
    // -2: current is not an activity of the table; -1: joined less than a whole day ago;
    // otherwise the position of the next activity, or 0 after the last one.
    int32_t CheckActivState(const Item& current, const engine::DateTime& joinTime, const engine::DateTime& localTime) const;
};

class ConfigInfo {
public:
    static std::vector<nlohmann::json> MusicConfigList;
    static std::shared_ptr<::HpConfig> HpConfig;
    static std::vector<CashConfig> CashConfigs;
    static std::vector<FigureConfig> FigureConfigs;
    static std::vector<RedpocketConfig> RedpocketConfigs;
    static std::vector<TaskConfig> TaskConfigs;
    static std::vector<CashTask> CashTasks;
    static std::shared_ptr<::OnlineRewardConfig> OnlineRewardConfig;
    static std::vector<SignConfig> SignConfigs;
    static std::shared_ptr<::LotteryConfig> LotteryConfig;
    static std::shared_ptr<::AmountConfig> AmountConfig;
    static nlohmann::json AdWeights;
    static int32_t Notice_Time;
    static float GuaGuaLeRefreshTime;
    static std::string LuckyNumberRefreshTime;

    // Parses "config.json". Returns false (with the reason in `error`, logged) when the text is not
    // a JSON object with every required key; what was parsed before the fault stays in place.
    static bool SetStaticConfig(const std::string& json, std::string* error = nullptr);
    // Parses "music.json" (an array of level records). Returns false with the reason on a body of
    // another shape; the table is then left as it was.
    static bool SetMusicConfig(const std::string& json, std::string* error = nullptr);

    // The red-packet row serving the player's current red-packet count, or null.
    static const RedpocketConfig* GetRedPocketCfg();
    static const RedpocketConfig* GetRedPocketCfg(int32_t adRedCount);

    // Back to the empty state of a fresh start (tests).
    static void Reset();
};
