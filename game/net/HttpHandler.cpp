/*
 * Sends the game's HTTP requests and routes the replies. Game calls pass their form fields through
 * PostRequest to SendSignedPost, which adds the common fields, signs the form and builds one
 * request object; HandleSignedReply then unpacks the JSON envelope and picks the callback. A lost
 * or unreadable reply opens a dialog whose retry sends that same object again. Configuration
 * files, the start-up switch, images and the behaviour report take paths of their own. LoadKeys
 * must run before anything is signed or encrypted, and Reset before addresses built on
 * ResServerUrl are used.
 */
#include "game/net/HttpHandler.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/crypto/Crypto.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/net/AESUtil.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/TipsPage.h"
#include "protocol/Protocol.h"

#include <fstream>
#include <memory>
#include <sstream>

using nlohmann::json;
using engine::net::Completion;
using engine::net::HttpClient;
using engine::net::Method;
using engine::net::Request;

// Empty until Reset copies it from the configuration. A later change of server does not reach it
// until Reset runs again.
std::string HttpHandler::ResServerUrl;
// Raised by signed posts and by RequestJson, not by a resend. Log lines print its value at the
// time of logging.
int32_t HttpHandler::id = 0;
// Taken from the cookies of signed replies and sent back as a cookie with the signed posts built
// after that.
std::string HttpHandler::SESSION;
// httpKey goes into the form signatures, AESKey into the report's encryption and DecryptString.
// LoadKeys sets both together, and Reset leaves them alone.
std::string HttpHandler::httpKey;
std::string HttpHandler::AESKey;
std::function<std::string()> HttpHandler::OaidProvider;

namespace {

constexpr const char* kNoServer = "无法连接服务器，请检查网络";
constexpr const char* kNoConfigFile = "配置表请求失败，请检查网络";
constexpr const char* kNoInfo = "无法获取配置表，请检查网络";

// Fields whose values are credentials and never reach the log: the WeChat authorisation code and
// the device code, which logs in as the player.
bool IsSecretField(const std::string& name) { return name == "jsCode" || name == "code"; }

// The server's "ret" for a form whose "sign" does not match its key.
constexpr int32_t kBadSignRet = 401;

void LogBadSign(const std::string& url) {
    engine::log::Error("{}: the server refused the signature (ret {}); the keys file (--keys) may not match the server's",
                       url, kBadSignRet);
}

// A reply body as the request log shows it: whole up to a few KB, else its start and its length.
constexpr size_t kLoggedBodyBytes = 2048;
std::string LoggedBody(const std::string& body) {
    if (body.size() <= kLoggedBodyBytes) return body;
    // If byte 2048 is the second byte of a three-byte character, the cut moves back to 2047 and
    // the whole character is left out.
    size_t cut = kLoggedBodyBytes;
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
    return body.substr(0, cut) + "…(" + std::to_string(body.size()) + " bytes)";
}

// Why nothing usable arrived, for the log: a reply cut at its size limit says so.
std::string NoDataReason(const Completion& c) {
    if (c.reason == engine::net::NoResponse::TooLarge)
        return "reply cut: longer than the limit of " + std::to_string(c.bodyLimit) + " bytes, " +
               std::to_string(c.bodyBytesReceived) + " bytes received";
    return c.error;
}

// Callers must check for null. They then return without sending, so the caller's callback is not
// run.
HttpClient* Client() {
    HttpClient* client = HttpClient::Current();
    if (!client) engine::log::Error("no HTTP client is running; the request is not sent");
    return client;
}

std::string NoDataLine(const std::string& url) {
    return "---> id:" + std::to_string(HttpHandler::id) + " 请求url " + url + " 未接收到数据，检查网络 ";
}

// The retry dialog. Without one (before the scene, in tools, after the page is gone) the request
// stays unanswered and only the log says so.
void ShowRetry(const char* text, std::function<void()> retry) {
    if (FloatPage* page = FloatPage::SetContent(text, std::move(retry), nullptr)) page->Show();
}

// Held through a shared pointer by both the completion and the retry lambda, so it lives as long
// as either may still run. The request is const because a resend must carry the same fields,
// signature and request key as the first try.
struct SignedPost {
    std::string url;  // the path, for the log
    FieldDic fields;  // as signed, without "sign"
    std::shared_ptr<const Request> request;
    HttpHandler::DataCallback callBack;
    HttpHandler::Action errorCallBack;
    HttpHandler::RefusalCallback refused;
};

// Declared ahead because the reply handler and the sender call each other: a retry goes back to
// sending.
void SendSigned(std::shared_ptr<SignedPost> post);

// Decides in a fixed order: no reply, then the session cookie, then the envelope, then its "ret".
// The HTTP status takes no part in the decision and appears just in the log, so an error page
// without an envelope ends in the retry dialog.
void HandleSignedReply(const std::shared_ptr<SignedPost>& post, const Completion& c) {
    if (!c.HasResponse()) {
        engine::log::Error("{}({})", NoDataLine(post->url), NoDataReason(c));
        ShowRetry(kNoServer, [post] { SendSigned(post); });
        return;
    }
    const auto& response = *c.response;
    std::string params;
    for (auto& [name, value] : post->fields) params += name + ":" + (IsSecretField(name) ? std::string("***") : value) + " ";
    engine::log::Info("---> id:{} 请求url {} 参数： {} 服务器返回 {}", HttpHandler::id, post->url, params,
                      LoggedBody(response.body));

    // Done before the envelope is examined, so a refusal or an unreadable body can still renew the
    // session. From "SESSION=abc; Path=/" the first cut leaves "SESSION=abc" and the second "abc".
    auto cookies = response.SetCookies();
    if (!cookies.empty()) {
        std::string first = cookies.front();
        first = first.substr(0, first.find(';'));
        size_t eq = first.find('=');
        if (eq != std::string::npos) {
            std::string value = first.substr(eq + 1);
            size_t next = value.find('=');  // only the piece between the first and a second "="
            HttpHandler::SESSION = next == std::string::npos ? value : value.substr(0, next);
        }
    }

    json envelope = json::parse(response.body, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object() || !envelope.contains("ret")) {
        // The server answered something that is not our envelope: nothing can go on, so offer
        // the same retry as for a lost answer instead of leaving the player waiting.
        engine::log::Error("---> id:{} 请求url {} answered without a valid envelope (HTTP {})", HttpHandler::id,
                           post->url, response.status);
        ShowRetry(kNoServer, [post] { SendSigned(post); });
        return;
    }
    if (DataUtil::ToInt(envelope["ret"], 0) == 200) {
        // A reply without "data" is still a success; the callback then gets a JSON null and must
        // cope with it.
        if (post->callBack) post->callBack(envelope.contains("data") ? envelope["data"] : json());
        return;
    }
    const std::string msg = envelope.contains("msg") ? DataUtil::TextForm(envelope["msg"]) : std::string();
    if (DataUtil::ToInt(envelope["ret"], 0) == kBadSignRet) LogBadSign(post->url);
    // An error action takes precedence and is not given the server's message. Next comes the
    // refusal callback, which is, and with neither set the message is shown as a tip.
    if (post->errorCallBack) {
        post->errorCallBack();
        return;
    }
    if (post->refused) {
        post->refused(msg);
        return;
    }
    TipsPage::ShowTip(msg);
}

void SendSigned(std::shared_ptr<SignedPost> post) {
    HttpClient* client = Client();
    if (!client) return;
    // The lambda owns a share of the post, which keeps it alive until the reply has been handled.
    client->Send(post->request, [post](const Completion& c) { HandleSignedReply(post, c); });
}

// The callback sits behind a shared pointer so that the completion and a later retry use the same
// one. Whatever body arrives is handed over unread, whatever its HTTP status; checking it is up to
// the callback.
void SendJson(std::shared_ptr<const Request> request, std::shared_ptr<HttpHandler::TextCallback> callBack) {
    HttpClient* client = Client();
    if (!client) return;
    client->Send(request, [request, callBack](const Completion& c) {
        if (!c.HasResponse()) {
            engine::log::Error("{}({})", NoDataLine(request->url), NoDataReason(c));
            ShowRetry(kNoConfigFile, [request, callBack] { SendJson(request, callBack); });
            return;
        }
        // The pointer itself is set by RequestJson; what is tested here is whether the function
        // inside it is empty.
        if (*callBack) (*callBack)(c.response->body);
    });
}

// Unlike the signed posts, a refusal here also leads to the retry dialog, so the callback runs
// just once the server has answered with 200.
void SendInfo(std::shared_ptr<const Request> request, std::shared_ptr<std::function<void(int32_t)>> callBack) {
    HttpClient* client = Client();
    if (!client) return;
    client->Send(request, [request, callBack](const Completion& c) {
        if (!c.HasResponse()) {
            engine::log::Error("{}({})", NoDataLine(request->url), NoDataReason(c));
            ShowRetry(kNoInfo, [request, callBack] { SendInfo(request, callBack); });
            return;
        }
        json envelope = json::parse(c.response->body, nullptr, false);
        if (envelope.is_discarded() || !envelope.is_object()) {
            engine::log::Error("{} answered without a valid envelope (HTTP {})", request->url, c.response->status);
            ShowRetry(kNoInfo, [request, callBack] { SendInfo(request, callBack); });
            return;
        }
        if (DataUtil::ToInt(envelope.value("ret", json()), 0) != 200) {
            // A refusal of the start-up switch: start-up cannot go on without it, so say what the
            // server said and offer to ask again.
            std::string msg = envelope.contains("msg") ? DataUtil::TextForm(envelope["msg"]) : std::string();
            engine::log::Error("{} refused: {}", request->url, msg);
            if (DataUtil::ToInt(envelope.value("ret", json()), 0) == kBadSignRet) LogBadSign(request->url);
            // Prefers the server's own words and falls back to the general text when the refusal
            // came without a message.
            ShowRetry(msg.empty() ? kNoInfo : msg.c_str(), [request, callBack] { SendInfo(request, callBack); });
            return;
        }
        // A 200 without "data" gets an empty object in its place, and the lookup below passes 0 as
        // its default.
        const json data = envelope.value("data", json::object());
        if (*callBack) (*callBack)(DataUtil::TryGetInt(data, "advertising", 0));
    });
}

std::string Dec(int64_t v) { return std::to_string(v); }

}  // namespace

// Both keys are assigned after both have been checked as strings, so a bad file can't leave a
// mixed pair: on failure the earlier keys stay.
bool HttpHandler::LoadKeys(const std::string& path, std::string* error) {
    std::ifstream in(path);
    std::string why;
    if (!in) why = "cannot open the keys file " + path;
    else {
        std::stringstream ss;
        ss << in.rdbuf();
        json j = json::parse(ss.str(), nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains("httpKey") || !j.contains("AESKey") ||
            !j["httpKey"].is_string() || !j["AESKey"].is_string())
            why = "the keys file " + path + " is not {\"httpKey\": \"…\", \"AESKey\": \"…\"}";
        else {
            httpKey = j["httpKey"].get<std::string>();
            AESKey = j["AESKey"].get<std::string>();
        }
    }
    if (!why.empty()) {
        // The reason goes to one place, the caller's string or the log, so that it isn't reported
        // twice.
        if (error) *error = why;  // the caller says it
        else engine::log::Error("{}", why);
        return false;
    }
    return true;
}

engine::net::ClientOptions HttpHandler::ClientOptions() {
    engine::net::ClientOptions options;
    // The client-wide limit is the one for songs. Requests for JSON and images set their own
    // limit, by default 2 MiB and 4 MiB against 20 MiB here.
    options.maxBodyBytes = Configuration::Instance().MaxSongBytes;
    return options;
}

// Looked up anew when a post is built, so a change of server applies to the next one. A retry
// keeps the address it was built with.
std::string HttpHandler::ServerUrl() { return Configuration::Instance().ServerAddr(); }

std::string HttpHandler::CalcSign(const FieldDic& dic) { return protocol::CalcSign(dic, httpKey); }

// The two overloads differ in how a refusal is handled: this one runs an action without arguments,
// the other gets the server's message.
void HttpHandler::PostRequest(const std::string& url, FieldDic fieldDic, DataCallback callBack, Action errorCallBack) {
    SendSignedPost(url, std::move(fieldDic), std::move(callBack), std::move(errorCallBack), nullptr);
}

void HttpHandler::PostRequest(const std::string& url, FieldDic fieldDic, DataCallback callBack, RefusalCallback refused) {
    SendSignedPost(url, std::move(fieldDic), std::move(callBack), nullptr, std::move(refused));
}

// The order matters: the common fields must be in the list before it is signed, because the
// signature covers them.
void HttpHandler::SendSignedPost(const std::string& url, FieldDic fieldDic, DataCallback callBack, Action errorCallBack,
                                 RefusalCallback refused) {
    std::string address = ServerUrl() + url;
    ++id;
    // A player id of -1 means there is none yet, and the field is then left out of both form and
    // signature.
    if (UserInfo::PlayerID != -1) fieldDic.emplace_back("playerId", Dec(UserInfo::PlayerID));
    fieldDic.emplace_back("v_type", UserInfo::Version);

    auto request = std::make_shared<Request>(Request::Post(address));
    request->SetMaxBodyBytes(Configuration::Instance().MaxJsonBytes);
    for (auto& [name, value] : fieldDic) request->AddField(name, value);
    // Added to the request but not to the field list, so the signature does not cover itself and
    // stays out of the logged parameters.
    request->AddField("sign", CalcSign(fieldDic));
    if (!SESSION.empty()) request->AddCookie("SESSION", SESSION);
    // One random key per request object: the retry resends this object, so the server can tell
    // a resend from a new request and answer it with the first reply instead of paying twice.
    if (auto key = engine::crypto::RandomBytes(16))
        request->AddHeader("Idempotency-Key", engine::crypto::ToHex(key.value()));
    else
        engine::log::Warning("{} goes without a request key: no random bytes", url);

    auto post = std::make_shared<SignedPost>();
    post->url = url;
    // Moved just now because building and signing the request still needed the fields; from here
    // on they serve the log.
    post->fields = std::move(fieldDic);
    post->request = std::move(request);
    post->callBack = std::move(callBack);
    post->errorCallBack = std::move(errorCallBack);
    post->refused = std::move(refused);
    SendSigned(std::move(post));
}

// Takes a complete address, not a path, and sends neither signature nor session cookie.
void HttpHandler::RequestJson(const std::string& url, Method type, TextCallback callBack) {
    ++id;
    auto request = std::make_shared<Request>(type, url);
    request->SetMaxBodyBytes(Configuration::Instance().MaxJsonBytes);
    SendJson(std::move(request), std::make_shared<TextCallback>(std::move(callBack)));
}

// Offers no retry dialog: the callback gets the raw completion, failures included, and must check
// for a response itself.
void HttpHandler::RequestTexture2D(const std::string& url, RawCallback callBack) {
    HttpClient* client = Client();
    if (!client) return;
    Request request = Request::Get(url);
    request.SetTimeout(5);
    request.SetMaxBodyBytes(Configuration::Instance().MaxImageBytes);
    client->Send(request, [callBack = std::move(callBack)](const Completion& c) {
        if (callBack) callBack(c);
    });
}

void HttpHandler::GetRandomAvatar(int32_t random, RawCallback callBack) {
    // A value of 7 asks for "/image/aicon_7.png" under the resource address.
    RequestTexture2D(ResServerUrl + "/image/aicon_" + std::to_string(random) + ".png", std::move(callBack));
}

// Follows AESUtil's rule: empty text for empty input, no value when the cipher fails.
std::optional<std::string> HttpHandler::DecryptString(const std::string& decStr) {
    return AESUtil::Decrypt(decStr, AESKey);
}

namespace {

// Fetches a configuration file and hands its body to `parse`; a body that does not parse offers
// the same retry as a lost answer, so start-up recovers once the server is fixed.
void FetchConfigFile(const std::string& name, std::function<bool(const std::string&)> parse, HttpHandler::Action done) {
    // Two kinds of failure meet here. A lost reply is retried inside SendJson with the same
    // request, while a body that parse rejects comes back here and starts a new request.
    HttpHandler::RequestJson(HttpHandler::ResServerUrl + "/config/" + name, Method::Get, [name, parse, done](const std::string& body) {
        if (!parse(body)) {
            ShowRetry(kNoConfigFile, [name, parse, done] { FetchConfigFile(name, parse, done); });
            return;
        }
        if (done) done();
    });
}

}  // namespace

void HttpHandler::GetMusicConfig(Action nextAction) {
    FetchConfigFile("music.json", [](const std::string& body) { return ConfigInfo::SetMusicConfig(body); },
                    [nextAction] {
                        // Progress moves once the file has been accepted, so failed attempts add
                        // nothing. The two configuration files together contribute 0.4.
                        if (GameMgr* mgr = GameMgr::Instance()) mgr->AddLoadPregress(0.2f);
                        if (nextAction) nextAction();
                    });
}

void HttpHandler::GetStaticConfig(Action nextAction) {
    FetchConfigFile("config.json", [](const std::string& body) { return ConfigInfo::SetStaticConfig(body); },
                    [nextAction] {
                        if (GameMgr* mgr = GameMgr::Instance()) mgr->AddLoadPregress(0.2f);
                        // The caller's next step runs before the broadcast, so whatever it sets up
                        // synchronously is in place when listeners hear that the configuration is
                        // loaded.
                        if (nextAction) nextAction();
                        engine::Bus().Broadcast(Constant::MSG_ConfigLoaded);
                    });
}

// Builds its own form rather than using SendSignedPost: it goes to the info server and carries no
// player id, session cookie or request key. The signature covers just the channel and version
// fields.
void HttpHandler::GetAdvertising(std::function<void(int32_t)> callBack) {
    FieldDic fields = {{"channel", Channel::ChannelID}, {"version", UserInfo::Version}};
    auto request = std::make_shared<Request>(Request::Post(Configuration::Instance().InfoServerAddr + "/common/initialize/info"));
    request->SetMaxBodyBytes(Configuration::Instance().MaxJsonBytes);
    for (auto& [name, value] : fields) request->AddField(name, value);
    request->AddField("sign", protocol::CalcSign(fields, httpKey));
    SendInfo(std::move(request), std::make_shared<std::function<void(int32_t)>>(std::move(callBack)));
}

// ---------------------------------------------------------------- the catalogue

std::string HttpHandler::ChannelName() {
#if defined(__ANDROID__)
    return "android";
#elif defined(__APPLE__) && defined(TARGET_OS_IPHONE)
    return "ios";
#else
    return "unknow";
#endif
}

namespace {
// The device hash identifies the player at login. It travels under the name "code", which
// IsSecretField masks in the log, so renaming the field would expose it there.
FieldDic LoginFields() {
    return {{"channel", HttpHandler::ChannelName()}, {"channelId", Channel::ChannelID}, {"code", Utils::GetDeviceMD5()}};
}
}  // namespace

// Without a refusal callback, a refused login shows the server's message as a tip; the overload
// below hands it to the caller instead.
void HttpHandler::Login(DataCallback callBack) { PostRequest("/login", LoginFields(), std::move(callBack)); }

void HttpHandler::Login(DataCallback callBack, RefusalCallback refused) {
    PostRequest("/login", LoginFields(), std::move(callBack), std::move(refused));
}

// Callers name just the values they want to change; the helpers further down each fill in one such
// form.
void HttpHandler::Update(FieldDic tmpDic, DataCallback callBack) { PostRequest("/game/update", std::move(tmpDic), std::move(callBack)); }

void HttpHandler::LevelSync(bool isWin, int32_t level, bool isDouble, DataCallback callBack) {
    LevelSync(isWin, level, isDouble, std::move(callBack), RefusalCallback{});  // a refusal shows the toast
}

// The hp sent is the player's value at the moment of the call, so the caller has to update
// UserInfo before reporting the level.
void HttpHandler::LevelSync(bool isWin, int32_t level, bool isDouble, DataCallback callBack, RefusalCallback refused) {
    PostRequest("/game/levelSync",
                {{"isWin", isWin ? "1" : "0"}, {"isDouble", isDouble ? "1" : "0"}, {"hp", Dec(UserInfo::NowBlood)}, {"level", Dec(level)}},
                std::move(callBack), std::move(refused));
}

void HttpHandler::ReceiveSignReward(int32_t isDouble, int32_t day, DataCallback callBack) {
    PostRequest("/game/signDay", {{"isDouble", Dec(isDouble)}, {"signDayNum", Dec(day)}}, std::move(callBack));
}

void HttpHandler::ReceiveDailyTask(int32_t taskId, bool doubleIs, DataCallback callBack) {
    PostRequest("/game/receiveTask", {{"taskId", Dec(taskId)}, {"isDouble", doubleIs ? "1" : "0"}}, std::move(callBack));
}

void HttpHandler::ReceiveCashTask(int32_t taskID, DataCallback callBack) {
    PostRequest("/game/receiveCashTask", {{"cashId", Dec(taskID)}}, std::move(callBack));
}

void HttpHandler::RedWithdraw(int32_t redID, DataCallback callBack) {
    PostRequest("/game/redWithdraw", {{"redId", Dec(redID)}}, std::move(callBack));
}

void HttpHandler::CashHistory(DataCallback callBack) {
    PostRequest("/game/redHistory", {{"code", Utils::GetDeviceMD5()}}, std::move(callBack));
}

void HttpHandler::RewardHistory(DataCallback callBack) {
    PostRequest("/game/diamondHistory", {{"code", Utils::GetDeviceMD5()}}, std::move(callBack));
}

void HttpHandler::WXBingding(const std::string& code, DataCallback callBack) {
    // The field name matters here too: "jsCode" is the other name that the request log masks.
    PostRequest("/wxBind", {{"jsCode", code}}, std::move(callBack));
}

void HttpHandler::RequestWinList(int32_t, DataCallback callBack) { PostRequest("/game/getWinList", {}, std::move(callBack)); }

void HttpHandler::RequestRoulette(DataCallback callBack) { PostRequest("/game/lottery", {}, std::move(callBack)); }

void HttpHandler::GetNumber(DataCallback callBack) { PostRequest("/game/getNumber", {}, std::move(callBack)); }

void HttpHandler::SelectNumber(const std::vector<int32_t>& numbers, DataCallback callBack) {
    // Written as a JSON array in a text field: 3, 15 and 27 give "[3,15,27]", and an empty list
    // gives "[]".
    std::string text = "[";
    for (size_t i = 0; i < numbers.size(); ++i) text += (i ? "," : "") + Dec(numbers[i]);
    text += "]";
    PostRequest("/game/selectNumber", {{"number", text}}, std::move(callBack));
}

void HttpHandler::ReceiveLotteryReward(DataCallback callBack) { PostRequest("/game/receiveReward", {}, std::move(callBack)); }

void HttpHandler::BeforeGuaGuaLe(DataCallback callBack) { PostRequest("/game/beforeGuaGuaLe", {}, std::move(callBack)); }

void HttpHandler::AfterGuaGuaLe(int64_t gold, DataCallback callBack) {
    PostRequest("/game/afterGuaGuaLe", {{"gold", Dec(gold)}}, std::move(callBack));
}

void HttpHandler::ReceiveRedPacketPoint(DataCallback callBack, Action errorAction) {
    // Passing an error action replaces the tip on a refusal, so the caller has to tell the player
    // itself. With an empty action the tip appears as usual.
    PostRequest("/game/receiveRedPacketPoint", {}, std::move(callBack), std::move(errorAction));
}

void HttpHandler::ReceiveRedPacketPointDouble(DataCallback callBack, Action errorAction) {
    PostRequest("/game/receiveRedPacketPointDouble", {}, std::move(callBack), std::move(errorAction));
}

void HttpHandler::UserFeedBack(const std::string& content, DataCallback callBack) {
    PostRequest("/game/userQuestion", {{"context", content}}, std::move(callBack));
}

void HttpHandler::UpdateRedPacketClaim(DataCallback callBack) {
    // The progress is turned into text now, so a retry sends this value even if the player's
    // progress has moved on since.
    Update({{"adType", "0"}, {"redEnergy", Dec(UserInfo::RedProgress)}}, std::move(callBack));
}

void HttpHandler::UpdateNewcomerReward(DataCallback callBack) { Update({{"adType", "1"}}, std::move(callBack)); }

// Without a callback a success passes silently, but a refusal still shows a tip and a lost reply
// still opens the retry dialog.
void HttpHandler::UpdateRedEnergy() { Update({{"redEnergy", Dec(UserInfo::RedProgress)}}, nullptr); }

void HttpHandler::UpdateHp() { Update({{"hp", Dec(UserInfo::NowBlood)}}, nullptr); }

void HttpHandler::UpdateActivityAmount(int32_t amount, DataCallback callBack) {
    Update({{"activityAmount", Dec(amount)}}, std::move(callBack));
}

void HttpHandler::UpdateNewScratchCards(DataCallback callBack) { Update({{"guaguale", "1"}}, std::move(callBack)); }

// Sends a JSON body instead of a signed form. The identifying values are encrypted one by one,
// while version, channel and the two fixed ids go as plain text. A failure is logged and not
// retried, so the player sees nothing of it.
void HttpHandler::ReportOppo(int32_t eventType) {
    engine::log::Info("---> 上报OPPO");
    // With no provider set, the id is empty and the report is still sent.
    std::string oaid = OaidProvider ? OaidProvider() : std::string();
    engine::log::Info(" ---> 获取oaid  :{}", oaid);
    nlohmann::ordered_json body;
    const std::pair<const char*, std::string> secret[] = {{"oaid", oaid},
                                                          {"imei", ""},
                                                          {"androidId", ""},
                                                          {"eventType", Dec(eventType)},
                                                          {"realChannel", Channel::ChannelID},
                                                          {"packageName", "com.vumo.song"}};
    // Empty values skip the cipher and stay empty strings. A cipher failure also gives an empty
    // string, so the key is present in the body either way.
    for (auto& [key, value] : secret) body[key] = value.empty() ? std::string() : AESUtil::Encrypt(value, AESKey).value_or("");
    body["version"] = UserInfo::Version;
    body["channel"] = Channel::ChannelID;
    body["appClient"] = "100001";
    body["projectId"] = "5";

    HttpClient* client = Client();
    if (!client) return;
    Request request = Request::Post(Configuration::Instance().ReportServerAddr + "/report/behavior");
    request.SetBody(body.dump(), "application/json; charset=UTF-8");
    request.SetMaxBodyBytes(Configuration::Instance().MaxJsonBytes);
    client->Send(request, [](const Completion& c) {
        if (!c.HasResponse()) {
            engine::log::Warning("---> 上报OPPO 未接收到数据 ({})", c.error);
            return;
        }
        // The reply body is decrypted as one text with the same key, and an undecryptable one is
        // logged as empty.
        engine::log::Info("---> 上报OPPO 返回 {}", DecryptString(c.response->body).value_or(""));
    });
}

// Call it once the configuration is settled, since it copies the resource address from there.
// Clearing the session means the next signed post goes out without a cookie, and the id provider
// has to be set again afterwards.
void HttpHandler::Reset() {
    ResServerUrl = Configuration::Instance().ResServerAddr;
    id = 0;
    SESSION.clear();
    OaidProvider = nullptr;
}
