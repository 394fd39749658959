/*
 * Fetches the level songs ahead of time, caches them and puts the wanted one on an AudioSource.
 * LoadMusic takes a song from the cache, or requests it and leaves WaitForLevel polling until it
 * arrives. A download passes through DownMusic, OnSongResponse and OnSongDecoded, and ends in the
 * cache or in CountFailure, which retries or gives up. After a success CheckLoadMusic requests the
 * next missing level, so downloads form a chain; loadingLevel lists the levels under way and keeps
 * a level from being requested twice.
 */
#include "game/audio/RequestMusic.h"

#include "engine/audio/AudioLoader.h"
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/base/Services.h"
#include "game/audio/AudioClipManager.h"
#include "game/core/GameMgr.h"
#include "game/net/Configuration.h"
#include "game/rewards/FloatPage.h"

#include <algorithm>
#include <utility>

using engine::net::Completion;
using engine::net::HttpClient;
using engine::net::Request;

// ---------------------------------------------------------------- LevelClipCache

bool LevelClipCache::Contains(int32_t level) const { return index_.count(level) != 0; }

engine::AudioClipPtr LevelClipCache::Get(int32_t level) const {
    // index_ holds a position in slots_, and only filled slots are indexed, so the slot found here
    // has a value.
    auto it = index_.find(level);
    return it == index_.end() ? nullptr : slots_[it->second]->second;
}

bool LevelClipCache::Add(int32_t level, engine::AudioClipPtr clip) {
    if (Contains(level)) return false;
    size_t slot;
    // Emptied slots are used again before the list grows. After adding 5, 6 and 7 and removing 5,
    // level 8 goes into slot 0.
    if (!freed_.empty()) {
        slot = freed_.back();
        freed_.pop_back();
        slots_[slot] = Entry{level, std::move(clip)};
    } else {
        slot = slots_.size();
        slots_.emplace_back(Entry{level, std::move(clip)});
    }
    index_[level] = slot;
    return true;
}

bool LevelClipCache::Remove(int32_t level) {
    auto it = index_.find(level);
    if (it == index_.end()) return false;
    // The slot is emptied but not erased: erasing would shift the later slots and make their
    // positions in index_ wrong.
    slots_[it->second].reset();
    freed_.push_back(it->second);
    index_.erase(it);
    return true;
}

// First by slot position, not by level number or age. With 8 in slot 0, followed by 6 and 7, the
// answer is 8.
std::optional<int32_t> LevelClipCache::FirstLevel() const {
    for (const auto& slot : slots_)
        if (slot) return slot->first;
    return std::nullopt;
}

std::vector<int32_t> LevelClipCache::Levels() const {
    std::vector<int32_t> out;
    out.reserve(index_.size());
    for (const auto& slot : slots_)
        if (slot) out.push_back(slot->first);
    return out;
}

void LevelClipCache::Clear() {
    slots_.clear();
    freed_.clear();
    index_.clear();
}

// ---------------------------------------------------------------- RequestMusic

namespace {

constexpr int32_t kCacheSize = 10;   // clips read ahead
constexpr int32_t kMaxRetries = 4;   // after the first request; the fifth failure gives up
constexpr float kMusicVolume = 0.8f;

const nlohmann::json& LevelRecord(int32_t level) {
    // Static because a reference is returned; callers get an empty object and need no null check.
    static const nlohmann::json empty = nlohmann::json::object();
    if (const GameMgr* gm = GameMgr::Instance()) return gm->GetLevelDic(level);
    engine::log::Error("RequestMusic: no GameMgr in the scene, level {} has no record", level);
    return empty;
}

// A record value as it is written into the file name: texts as they are, numbers in decimal.
std::string Verbatim(const nlohmann::json& v) {
    // Taken out directly, since dump() would put quotes around a text.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

std::string TitleOf(const nlohmann::json& record) {
    if (!record.is_object() || !record.contains("answer")) return {};
    // The value of "answer" names the field that holds the title: {"answer": "b", "b": "Moon"}
    // gives "Moon". A numeric answer 2 looks for the key "2".
    const std::string key = Verbatim(record["answer"]);
    return record.contains(key) ? Verbatim(record[key]) : std::string();
}

}  // namespace

const engine::meta::TypeInfo& RequestMusic::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<RequestMusic, engine::Component>("RequestMusic")
                                 .Field("IsLoadDone", &RequestMusic::IsLoadDone)
                                 .Method("PlayMusic", &RequestMusic::PlayMusic)
                                 .Method("PauseMusic", &RequestMusic::PauseMusic)
                                 .Method("IsMusicPlaying", &RequestMusic::IsMusicPlaying)
                                 .Method("CheckLoadMusic", &RequestMusic::CheckLoadMusic);
    return type;
}

RequestMusic::RequestMusic() = default;
RequestMusic::~RequestMusic() = default;

void RequestMusic::Awake() {
    source_ = std::make_unique<engine::AudioSource>();
    Audios = source_.get();
    if (engine::App* app = engine::App::Current()) loader_ = std::make_unique<engine::AudioLoader>(*app);
    Construct();
}

void RequestMusic::OnDestroy() {
    Release();
    engine::StopEverything(this);
    // Expires the tokens given out by DownMusic, which its send function and dialog button test
    // before they use this object.
    lifetime_.Reset();
    loader_.reset();
    if (source_) source_->Stop();
}

// The game runs in one scene for its whole life, so the service stays where the scene put it:
// moving its top element to the persistent scene would take every page under it along.
void RequestMusic::Construct() {}

void RequestMusic::Release() {}

std::string RequestMusic::SongName(int32_t level) {
    const nlohmann::json& record = LevelRecord(level);
    if (!record.is_object() || !record.contains("id")) return {};
    // The id and the title are joined without a separator: id 12 with the title "Moon" gives
    // "12Moon", and the address ends in /music/12Moon.mp3.
    return Verbatim(record["id"]) + TitleOf(record);
}

std::string RequestMusic::SongUrl(int32_t level) {
    return Configuration::Instance().SongServerAddr + "/music/" + SongName(level) + ".mp3";
}

bool RequestMusic::IsLoading(int32_t level) const {
    return std::find(loadingLevel.begin(), loadingLevel.end(), level) != loadingLevel.end();
}

void RequestMusic::StopLoading(int32_t level) { std::erase(loadingLevel, level); }

void RequestMusic::LoadMusic(int32_t level) {
    IsLoadDone = false;
    // Only the level asked for last may be installed by a waiting routine.
    if (waiting_) waiting_.Stop();
    waiting_ = {};
    // A cached song is ready before LoadMusic returns, and OnceLoadMusicCmp is not called on this
    // path. Installing it frees a place in the cache, so reading ahead goes on.
    if (audioClipDic.Contains(level)) {
        AddLevelMusic(level);
        IsLoadDone = true;
        CheckLoadMusic();
        return;
    }
    // If the level is already being read ahead, this sends nothing and the routine below waits for
    // that download.
    DownMusic(level);
    waiting_ = engine::StartRoutine(WaitForLevel(level), this, "RequestMusic");
}

engine::Routine RequestMusic::WaitForLevel(int32_t level) {
    for (;;) {
        // Looks once a frame and has no time limit: the routine ends when the level is cached or
        // when it is stopped, for instance by the next LoadMusic.
        if (audioClipDic.Contains(level)) {
            AddLevelMusic(level);
            // Called with the clip already on the source, but while IsLoadDone is still false.
            if (GameMgr* gm = GameMgr::Instance()) gm->OnceLoadMusicCmp();
            IsLoadDone = true;
            co_return;
        }
        co_await engine::EndOfFrame();
    }
}

void RequestMusic::PlayMusic() {
    if (!Audios) return;
    Audios->SetVolume(kMusicVolume);
    Audios->Play();
}

void RequestMusic::PauseMusic() {
    if (Audios) Audios->Pause();
}

bool RequestMusic::IsMusicPlaying() const { return Audios && Audios->isPlaying(); }

void RequestMusic::AddLevelMusic(int32_t level) {
    engine::AudioClipPtr clip = audioClipDic.Get(level);
    if (!clip) {
        engine::log::Warning("第{}关 音乐不在缓存中", level);
        return;
    }
    // The source gets the clip before the move below, which leaves the local pointer null.
    if (Audios) Audios->SetClip(clip);
    nowAudioClip = std::move(clip);
    // An installed song leaves the cache and lives on in nowAudioClip, so asking for the same
    // level later downloads it again.
    audioClipDic.Remove(level);
}

void RequestMusic::CheckLoadMusic() {
    // Counts finished clips only; downloads still under way are not included.
    if (static_cast<int32_t>(audioClipDic.Count()) >= kCacheSize) return;
    std::optional<int32_t> base = audioClipDic.FirstLevel();
    if (!base) return;  // nothing to read ahead from; the next finished download steps again
    // Requests at most one level per call, the first gap after the base. With 5, 6 and 7 cached
    // and 5 in the first slot, that is 8. If 8 is already under way, DownMusic ignores the call.
    for (int32_t offset = 1; offset <= kCacheSize; ++offset) {
        const int32_t level = *base + offset;
        if (!audioClipDic.Contains(level)) {
            DownMusic(level);
            return;
        }
    }
}

void RequestMusic::DownMusic(int32_t level) {
    if (IsLoading(level)) return;
    HttpClient* client = HttpClient::Current();
    if (!client) {
        engine::log::Error("RequestMusic: no HTTP client is running; level {} is not requested", level);
        return;
    }
    // The level stays listed through sending, decoding and a wait in the retry dialog, until
    // StopLoading removes it.
    loadingLevel.push_back(level);
    const std::string url = SongUrl(level);
    auto request = std::make_shared<const Request>(Request::Get(url));
    // The same request object again when the player asks for a retry.
    auto send = std::make_shared<std::function<void()>>();
    // The retry may be pressed after the service is gone: the token, not `this`, is checked then.
    *send = [this, level, url, request, token = lifetime_.Token(), weakSend = std::weak_ptr<std::function<void()>>(send)]() {
        HttpClient* c = HttpClient::Current();
        if (!c || token.expired()) return;
        // The function refers to itself weakly, because a shared pointer to itself would form a
        // cycle and never be freed. This strong copy goes into the completion callback and keeps
        // the function alive while the request is out; after that unanswered_ does.
        auto again = weakSend.lock();
        c->Send(
            request,
            [this, level, url, again](const Completion& completion) {
                // No answer at all is not counted as a failure. The level remains in loadingLevel,
                // so only the dialog's button sends it again.
                if (!completion.HasResponse()) {
                    engine::log::Error("--->  请求url {} 未接收到数据，检查网络 ", url);
                    // One dialog for every song that got no answer: its button sends them all again.
                    unanswered_.push_back(again);
                    // Each further song without an answer sets the same content again and adds to
                    // the list: after three, one press sends all three.
                    FloatPage::SetContent(
                        kRequestFailText,
                        [this, token = lifetime_.Token()] {
                            if (token.expired()) return;
                            // Moved out first, because a request that fails again adds to
                            // unanswered_, which must not grow while it is being walked.
                            auto resend = std::move(unanswered_);
                            unanswered_.clear();
                            for (auto& send : resend) (*send)();
                        },
                        nullptr)
                        ->Show();
                    return;
                }
                OnSongResponse(level, url, completion);
            },
            token);
    };
    (*send)();
}

void RequestMusic::OnSongResponse(int32_t level, const std::string& url, const Completion& completion) {
    const long status = completion.response->status;
    if (status != 200 && status != 304) {
        engine::log::Info("第{}关 音乐加载失败 {} {}", level, url, status);
        // True means that a retry was started, so reading ahead may go on. After giving up it
        // stops here.
        if (CountFailure(level)) CheckLoadMusic();
        return;
    }
    const std::string& body = completion.response->body;
    std::vector<uint8_t> bytes(body.begin(), body.end());
    const std::string name = TitleOf(LevelRecord(level));
    auto done = [this, level, url, name](engine::AudioClipPtr clip, const std::string& error) {
        OnSongDecoded(level, url, name, std::move(clip), error);
    };
    // Kept encoded (a tenth of the decoded size) and decoded while it plays; the probe on the
    // worker makes a song that does not decode fail here, like a failed download.
    if (loader_) {
        AudioClipManager::OpenAsync(*loader_, std::move(bytes), engine::AudioType::MPEG, name, std::move(done));
        return;
    }
    // Without a loader the probe runs on this thread, and its exception is turned into the same
    // error text the worker would report, so both ways end in OnSongDecoded.
    try {
        done(AudioClipManager::Open(std::move(bytes), engine::AudioType::MPEG, name), {});
    } catch (const AudioLoadError& e) {
        done(nullptr, e.what());
    }
}

void RequestMusic::OnSongDecoded(int32_t level, const std::string& url, const std::string& name,
                                 engine::AudioClipPtr clip, const std::string& error) {
    if (!clip) {
        engine::log::Error("第{}关 音乐解码失败 {} {}", level, url, error);
        if (CountFailure(level)) CheckLoadMusic();
        return;
    }
    audioClipDic.Add(level, std::move(clip));  // a level fetched twice keeps the clip it has
    engine::log::Info("第{}关 音乐加载完成 音乐名 {}", level, name);
    StopLoading(level);
    // Runs after the clip is cached, because an empty cache has no base level and the chain would
    // not start.
    CheckLoadMusic();
}

bool RequestMusic::CountFailure(int32_t level) {
    int32_t& count = LoadFailDic[level];  // created at 0
    // The first four failures find 0 to 3, raise the count and send again; the fifth finds 4 and
    // gives up.
    if (count >= kMaxRetries) {
        StopLoading(level);
        // Forgets the count, so a later request for the level begins with all its retries. The
        // reference above must not be used after this.
        LoadFailDic.erase(level);
        FloatPage::SetContent(
            kLoadFailText,
            [] {
                if (engine::App* app = engine::App::Current()) app->Quit();
            },
            nullptr)
            ->Show();
        return false;
    }
    count += 1;
    // Must come before DownMusic, which ignores a level that is still listed; the retry would
    // otherwise never be sent.
    StopLoading(level);
    DownMusic(level);  // in flight again until this retry answers
    return true;
}
