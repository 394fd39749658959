#pragma once
// The level-music service: downloads each level's song from the song storage, decodes it off the
// main thread, keeps a read-ahead cache of the next levels' clips and plays the current one on a
// source of its own. A scene singleton: RequestMusic::Instance().
//
//   RequestMusic::Instance()->LoadMusic(level);        // IsLoadDone turns true when installed
//   if (RequestMusic::Instance()->IsLoadDone) RequestMusic::Instance()->PlayMusic();
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Routine.h"
#include "engine/net/Http.h"
#include "engine/scene/Component.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class AudioLoader;
}

// Level → clip, kept in slots: a removal frees its slot, an insertion takes the slot freed most
// recently (else a new one at the end), and iteration runs over the occupied slots in slot order.
// Without removals that is insertion order. The read-ahead step takes its base level from it.
class LevelClipCache {
public:
    using Entry = std::pair<int32_t, engine::AudioClipPtr>;

    bool Contains(int32_t level) const;
    engine::AudioClipPtr Get(int32_t level) const;
    // A level already held keeps its slot and its clip (the new clip is dropped); false then.
    bool Add(int32_t level, engine::AudioClipPtr clip);
    bool Remove(int32_t level);
    size_t Count() const { return index_.size(); }
    bool Empty() const { return index_.empty(); }
    // The first level in iteration order.
    std::optional<int32_t> FirstLevel() const;
    // Levels in iteration order.
    std::vector<int32_t> Levels() const;
    void Clear();

private:
    std::vector<std::optional<Entry>> slots_;
    std::vector<size_t> freed_;  // most recently freed last
    std::map<int32_t, size_t> index_;
};

class RequestMusic : public engine::SingletonComponent<RequestMusic> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    RequestMusic();
    ~RequestMusic() override;

    // The source level songs play on (on the current mixer; made with the component).
    engine::AudioSource* Audios = nullptr;
    bool IsLoadDone = false;
    LevelClipCache audioClipDic;
    std::vector<int32_t> loadingLevel;
    engine::AudioClipPtr nowAudioClip;
    std::map<int32_t, int32_t> LoadFailDic;

    void Construct();
    void Release();

    // Makes the level's clip the current one, downloading it when it is not cached yet.
    void LoadMusic(int32_t level);
    // The installed clip from its start, at volume 0.8.
    void PlayMusic();
    void PauseMusic();
    bool IsMusicPlaying() const;

    // Installs the cached clip of the level on Audios and takes it out of the cache.
    void AddLevelMusic(int32_t level);
    // One read-ahead step: at most one new download towards ten cached levels.
    void CheckLoadMusic();
    // Starts the download of one level's song unless one is in flight.
    void DownMusic(int32_t level);

    bool IsLoading(int32_t level) const;
    // The address of a level's song (before percent-encoding, which the HTTP client does).
    static std::string SongUrl(int32_t level);
    // "id" + the title under the key that spells "answer": the file name without ".mp3".
    static std::string SongName(int32_t level);

    // The answer to a level's song request (a response; "no response" is handled by the sender):
    // 200 and 304 are decoded, anything else counts as a failure.
    void OnSongResponse(int32_t level, const std::string& url, const engine::net::Completion& completion);

    // Texts of the two dialogs.
    static constexpr const char* kRequestFailText = "请求音乐失败，请检查网络";
    static constexpr const char* kLoadFailText = "音乐加载失败，请检查网络";

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine WaitForLevel(int32_t level);
    void OnSongDecoded(int32_t level, const std::string& url, const std::string& name, engine::AudioClipPtr clip,
                       const std::string& error);
    // A failed response or an undecodable song: a silent retry, or after the fifth failure the
    // quit dialog. True when a retry was sent.
    bool CountFailure(int32_t level);
    void StopLoading(int32_t level);

    std::unique_ptr<engine::AudioSource> source_;
    std::unique_ptr<engine::AudioLoader> loader_;
    engine::RoutineHandle waiting_;
    std::vector<std::shared_ptr<std::function<void()>>> unanswered_;  // sends waiting for the retry button
    engine::net::Lifetime lifetime_;
};
