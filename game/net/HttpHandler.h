#pragma once
// The game's only client of the game server and the resource server: signed form posts with the
// session cookie, the reply envelope {"ret", "msg", "data"}, JSON and image fetches, the text cipher,
// and the catalogue of remote operations. Every failure ends in one of two player-visible
// reactions: the float dialog with a retry when nothing answered, or a toast with the server's
// message when it refused. Completions run on the main thread.
#include "engine/net/Http.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Field name → text value, in insertion order (the order of the form on the wire).
using FieldDic = std::vector<std::pair<std::string, std::string>>;

class HttpHandler {
public:
    using DataCallback = std::function<void(const nlohmann::json& data)>;
    using Action = std::function<void()>;
    using TextCallback = std::function<void(const std::string& body)>;
    using RawCallback = std::function<void(const engine::net::Completion& completion)>;
    // A refusal handler that is told the server's "msg" (instead of the toast).
    using RefusalCallback = std::function<void(const std::string& msg)>;

    static std::string ResServerUrl;
    static int32_t id;
    static std::string SESSION;
    // Shared with the server; loaded from the keys file, never logged or shown.
    static std::string httpKey;
    static std::string AESKey;

    // Reads {"httpKey": …, "AESKey": …}. False when the file is missing or malformed; the reason goes
    // to `error`, or to the log without one.
    static bool LoadKeys(const std::string& path, std::string* error = nullptr);

    static std::string ServerUrl();
    // Options of the game's HTTP client: replies without a limit of their own (the songs) are cut
    // at Configuration.MaxSongBytes; JSON and images carry their own smaller limits.
    static engine::net::ClientOptions ClientOptions();

    static void PostRequest(const std::string& url, FieldDic fieldDic, DataCallback callBack, Action errorCallBack = {});
    static void PostRequest(const std::string& url, FieldDic fieldDic, DataCallback callBack, RefusalCallback refused);
    static std::string CalcSign(const FieldDic& dic);
    static void RequestJson(const std::string& url, engine::net::Method type, TextCallback callBack);
    static void RequestTexture2D(const std::string& url, RawCallback callBack);
    static void GetRawImage(const std::string& url, RawCallback callBack) { RequestTexture2D(url, std::move(callBack)); }
    static void GetRandomAvatar(int32_t random, RawCallback callBack);
    static std::optional<std::string> DecryptString(const std::string& decStr);

    // ---- the two configuration files: each adds 0.2 to the loading progress, then runs
    // nextAction; "config.json" then broadcasts MSG_ConfigLoaded. A file that does not parse is
    // logged and offers the retry dialog, which fetches it again.
    static void GetMusicConfig(Action nextAction);
    static void GetStaticConfig(Action nextAction);

    // ---- the start-up switch (its own two-field signature, no cookie, no counter)
    static void GetAdvertising(std::function<void(int32_t advertising)> callBack);

    // ---- game-server operations
    static void Login(DataCallback callBack);
    // The login whose refusal goes to `refused` with the server's message (start-up must not wait
    // behind a toast that disappears).
    static void Login(DataCallback callBack, RefusalCallback refused);
    static void Update(FieldDic tmpDic, DataCallback callBack);
    static void LevelSync(bool isWin, int32_t level, bool isDouble, DataCallback callBack);
    // The level report whose refusal goes to `refused` with the server's message (the quiz page
    // must bring the answers back).
    static void LevelSync(bool isWin, int32_t level, bool isDouble, DataCallback callBack, RefusalCallback refused);
    static void ReceiveSignReward(int32_t isDouble, int32_t day, DataCallback callBack);
    static void ReceiveDailyTask(int32_t taskId, bool doubleIs, DataCallback callBack);
    static void ReceiveCashTask(int32_t taskID, DataCallback callBack);
    static void RedWithdraw(int32_t redID, DataCallback callBack);
    static void CashHistory(DataCallback callBack);
    static void RewardHistory(DataCallback callBack);
    static void WXBingding(const std::string& code, DataCallback callBack);
    static void RequestWinList(int32_t id, DataCallback callBack);
    static void RequestRoulette(DataCallback callBack);
    static void GetNumber(DataCallback callBack);
    static void SelectNumber(const std::vector<int32_t>& numbers, DataCallback callBack);
    static void ReceiveLotteryReward(DataCallback callBack);
    static void BeforeGuaGuaLe(DataCallback callBack);
    static void AfterGuaGuaLe(int64_t gold, DataCallback callBack);
    static void ReceiveRedPacketPoint(DataCallback callBack, Action errorAction);
    static void ReceiveRedPacketPointDouble(DataCallback callBack, Action errorAction);
    static void UserFeedBack(const std::string& content, DataCallback callBack);

    // ---- the "/game/update" variants
    static void UpdateRedPacketClaim(DataCallback callBack);  // "adType" = "0", "redEnergy"
    static void UpdateNewcomerReward(DataCallback callBack);  // "adType" = "1"
    static void UpdateRedEnergy();                            // "redEnergy", no callback
    static void UpdateHp();                                   // "hp" after a restore, no callback
    static void UpdateActivityAmount(int32_t amount, DataCallback callBack);
    static void UpdateNewScratchCards(DataCallback callBack); // "guaguale" = "1"

    // ---- the install report
    static void ReportOppo(int32_t eventType);
    // Where the install report gets the device's OAID (the ad SDK's query; set at start-up).
    static std::function<std::string()> OaidProvider;

    // The platform name sent at login: "android", "ios", or "unknow" elsewhere.
    static std::string ChannelName();

    static void Reset();

private:
    static void SendSignedPost(const std::string& url, FieldDic fieldDic, DataCallback callBack, Action errorCallBack,
                               RefusalCallback refused);
};
