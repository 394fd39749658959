#pragma once
// What the server knows of the game: the tables of the shipped "config.json" (the same file
// the client reads) and the server's own game rules from its settings file.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct HpRule { int init = 5, max = 5, restoreTime = 300, restoreNum = 1, adRestoreNum = 3; };
struct CashRow { int id = 0; double cashNum = 0; int cashNeed = 0; bool isNew = false; };
struct CashTaskRow { int id = 0; int goal = 0; double reward = 0; };
struct FigureRow { int id = 0, figure = 0, level = 0, rewardNum = 0, rewardType = 0; };
struct RedpocketRow { int low = 0, high = 0, id = 0, interval = 0, rewardMin = 0, rewardMax = 0; };
struct TaskRow { int id = 0, type = 0, goal = 0, reward = 0; };
struct SignRow { int id = 0, reward = 0; };
struct LotteryItem { int id = 0, type = 0; std::string name; int num = 0; };
struct ActivityItem {
    int amount = 0, needDay = 0;
    bool operator==(const ActivityItem&) const = default;
};

// The tables of "config.json".
struct ConfigTables {
    HpRule hp;
    double scratchRefreshSeconds = 1800;
    int drawSeconds = 20 * 3600;  // "lucky_number" draw time, seconds after midnight
    std::vector<CashRow> cash;
    std::vector<CashTaskRow> cashTasks;
    std::vector<FigureRow> figures;
    std::vector<RedpocketRow> redpockets;
    std::vector<TaskRow> tasks;
    std::vector<SignRow> signs;
    int needPhoneShard = 0;
    int lotteryCount = 20;
    std::vector<LotteryItem> lotteryItems;
    std::vector<ActivityItem> activities;

    // Parses the file text; on failure returns the reason in *error.
    static std::optional<ConfigTables> Parse(const std::string& text, std::string* error);

    const RedpocketRow* RedpocketFor(std::int64_t count) const;
    // The rank (figure id) of a player who plays level nowLevel (levels passed + 1).
    int RankFor(std::int64_t nowLevel) const;
    const FigureRow* Figure(int id) const;
};

struct ScratchPrize { int type = 1; int value = 0; int weight = 1; };

// The server's game rules (the settings file); every value has a default.
struct GameRules {
    int zoneOffsetMinutes = 480;        // the day of daily rules (except the sign-in) and of the draw
    int levelCoinsMin = 100, levelCoinsMax = 300;
    int minLevelMillis = 1000;          // fastest honest level report after the previous one
    int noviceFirst = 3000, noviceDouble = 3000;
    int scratchCardsPerBatch = 20;
    int scratchEarlyMillis = 5000;      // a new batch may be asked this much before it is due
    std::vector<ScratchPrize> scratchPrizes;
    std::map<int, int> rouletteWeights;  // lottery item id -> weight
    int lotteryMaxGroups = 10;
    int lotteryMaxNumber = 59;
    std::vector<std::pair<int, int>> lotteryPrizes;  // by main matches 0..5: {without, with} the extra number
    int winnersCount = 10;
    int feedbackMaxChars = 2000;
    int requestKeyHours = 24;           // how long a request key's reply is kept for its resend
    int requestKeyPurgeMinutes = 10;    // keys past that age are removed at most this often
    int reportsPerMinute = 120;         // new install reports stored per minute, all devices together
    int sessionDays = 30;               // a session older than this is refused; the game logs in again
    std::uint64_t seed = 0;             // 0 = seeded from the system

    // Hide-mode switch per channel and version.
    int advertisingDefault = 1;
    std::map<std::string, int> advertisingChannels;
    std::map<std::string, std::map<std::string, int>> advertisingVersions;
    int Advertising(const std::string& channel, const std::string& version) const;

    static GameRules Defaults();
};

// Settings of one server run: the settings file's "server" section, then the command line.
struct ServerSettings {
    std::string listen = "127.0.0.1";
    int port = 9220;
    std::string dataDir = "tunequiz-data";
    std::string keysFile;               // default: <dataDir>/keys.json
    bool hideMode = false;
    std::string contentDir;             // config/, web/, songs/catalogue.json
    std::string songsDir;               // built MP3 files <key>.mp3
    std::size_t maxBodyBytes = 64 * 1024;
    int threads = 16;
    int headerDeadlineMillis = 10'000;  // a request's headers must be in within this
    int bodyDeadlineMillis = 10'000;    // and its body within this after them
    int idleMillis = 5'000;             // a kept-alive connection may wait this long for its next request
    GameRules rules = GameRules::Defaults();
};

// Reads a settings file into *out (rules and the "server" section). Returns an error text.
std::optional<std::string> LoadSettingsFile(const std::string& path, ServerSettings* out);
std::optional<std::string> ApplySettingsJson(const nlohmann::json& j, ServerSettings* out);

}  // namespace server
