/*
 * Drives RequestMusic from the address of a level's song to its playback, mostly against a local
 * HTTP server, with bad answers and refused connections produced on purpose. A test prepares its
 * server or song table, makes the object, calls LoadMusic or DownMusic and steps the app until the
 * wanted state shows, since answers and decodes arrive later. The state it watches is shared:
 * loadingLevel holds levels in flight, audioClipDic the clips kept ahead, LoadFailDic the failures
 * per level. Two plain tests at the end cover the cache's slots and the decoder's errors.
 */
#include "AudioFixture.h"

#include "engine/audio/AudioStream.h"
#include "engine/net/Http.h"
#include "tests/support/RefusingPort.h"
#include "game/audio/AudioClipManager.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace tq_audio_test {
namespace {

class RequestMusicTest : public AudioFixture {
protected:
    // The static decodes the song once per run and callers share that clip. Storing it under many
    // levels is fine, because the cache is keyed by level.
    engine::AudioClipPtr SongClip() {
        static const engine::AudioClipPtr clip = DecodeBytes(SomeSongBytes(), "song");
        return clip;
    }
    // Nine clips of far-away levels: one more makes ten, so a finished download starts no read-ahead.
    void FillCacheToNine(RequestMusic* m) {
        for (int level = 1000; level < 1009; ++level) m->audioClipDic.Add(level, SongClip());
    }
    // Nine clips around `level` (the one before it first): a read-ahead step after a retry finds
    // `level` as the first level missing, and it is in flight already.
    void FillCacheAround(RequestMusic* m, int level) {
        // The order of adding matters: read-ahead counts up from the first slot, so level - 1 has
        // to go in before the rest. For level 3 the cache holds 2, then 4 to 11, and the first gap
        // after 2 is 3.
        m->audioClipDic.Add(level - 1, SongClip());
        for (int next = level + 1; next <= level + 8; ++next) m->audioClipDic.Add(next, SongClip());
    }
};

TEST_F(RequestMusicTest, CachedLevelInstallsAtOnceWithoutTheProgressHook) {
    StartGameServer();
    auto* m = MakeMusic();
    auto clip = SongClip();
    ASSERT_TRUE(clip);
    m->audioClipDic.Add(3, clip);

    m->LoadMusic(3);
    EXPECT_TRUE(m->IsLoadDone);
    EXPECT_EQ(m->nowAudioClip, clip);
    EXPECT_EQ(m->Audios->clip(), clip);
    EXPECT_FALSE(m->audioClipDic.Contains(3));
    // The hook would have moved the bar, so zero shows that the cached path skips it. The second
    // check, after Advance, catches a call that comes late.
    EXPECT_FLOAT_EQ(gameMgr_->loadPregress, 0.0f);
    // The cache is empty now: the read-ahead step has no base and asks for nothing.
    EXPECT_TRUE(m->loadingLevel.empty());
    EXPECT_EQ(client_->InFlight(), 0u);
    app_.Advance(0.2);
    EXPECT_FLOAT_EQ(gameMgr_->loadPregress, 0.0f);
}

TEST_F(RequestMusicTest, UncachedLevelDownloadsDecodesAndCallsTheProgressHookOnce) {
    StartGameServer();
    auto* m = MakeMusic();
    engine::LogCapture log;
    m->LoadMusic(1);
    EXPECT_FALSE(m->IsLoadDone);
    EXPECT_EQ(m->loadingLevel, std::vector<int32_t>{1});
    ASSERT_TRUE(RunUntil([&] { return m->IsLoadDone; }));
    EXPECT_FLOAT_EQ(gameMgr_->loadPregress, 0.2f);
    ASSERT_TRUE(m->nowAudioClip);
    EXPECT_GT(m->nowAudioClip->length(), 1.0);
    EXPECT_EQ(m->Audios->clip(), m->nowAudioClip);
    EXPECT_FALSE(m->audioClipDic.Contains(1));
    // The answer is a number while the titles sit under string keys, so dump() turns it into the
    // key: answer 2 gives "2", and that field is the title.
    const std::string title = ConfigInfo::MusicConfigList[1][ConfigInfo::MusicConfigList[1]["answer"].dump()];
    EXPECT_TRUE(log.Contains("第1关 音乐加载完成 音乐名 " + title));

    // The read-ahead then fills the cache with the next ten levels, one download at a time,
    // and the hook is not called again.
    ASSERT_TRUE(RunUntil([&] { return m->audioClipDic.Count() == 10 && m->loadingLevel.empty(); }, 30));
    std::vector<int32_t> expected;
    for (int level = 2; level <= 11; ++level) expected.push_back(level);
    EXPECT_EQ(m->audioClipDic.Levels(), expected);
    EXPECT_FLOAT_EQ(gameMgr_->loadPregress, 0.2f);
    app_.Advance(0.5);
    EXPECT_EQ(client_->InFlight(), 0u);

    // After the loading screen the hook no longer moves the bar.
    gameMgr_->loadOver = true;
    // Levels 2 to 11 are cached, so 12 still needs a download. A cached level would skip the hook
    // anyway and prove nothing about loadOver.
    m->LoadMusic(12);
    ASSERT_TRUE(RunUntil([&] { return m->IsLoadDone; }));
    EXPECT_FLOAT_EQ(gameMgr_->loadPregress, 0.2f);
}

TEST_F(RequestMusicTest, ALevelInFlightIsNotRequestedTwice) {
    StartGameServer();
    auto* m = MakeMusic();
    engine::LogCapture log;
    m->DownMusic(7);
    m->DownMusic(7);
    // Asks for the level to be installed while its download is already running. The call joins
    // that download instead of starting another, so one answer ends the wait and moves the bar
    // once.
    m->LoadMusic(7);
    EXPECT_EQ(m->loadingLevel, std::vector<int32_t>{7});
    EXPECT_EQ(client_->InFlight(), 1u);
    ASSERT_TRUE(RunUntil([&] { return m->IsLoadDone; }));
    EXPECT_EQ(log.Count("第7关 音乐加载完成"), 1);
    EXPECT_FLOAT_EQ(gameMgr_->loadPregress, 0.2f);
    ASSERT_TRUE(RunUntilQuiet(30));
    EXPECT_EQ(log.Count("第7关 音乐加载完成"), 1);
}

TEST_F(RequestMusicTest, OnlyTheLevelAskedForLastIsInstalled) {
    StartGameServer();
    auto* m = MakeMusic();
    m->LoadMusic(1);
    // Replaces the wanted level while the first download is still running. The answer for level 1
    // must not be installed, whichever of the two arrives first.
    m->LoadMusic(2);
    ASSERT_TRUE(RunUntil([&] { return m->IsLoadDone; }));
    const auto& rec = ConfigInfo::MusicConfigList[2];
    EXPECT_EQ(m->nowAudioClip->name(), rec[rec["answer"].dump()].get<std::string>());
    EXPECT_FLOAT_EQ(gameMgr_->loadPregress, 0.2f);
    // Level 1 arrived too and waits in the cache.
    ASSERT_TRUE(RunUntil([&] { return m->audioClipDic.Contains(1); }));
}

TEST_F(RequestMusicTest, InstallingFiveFromFiveToFourteenFetchesFifteen) {
    StartGameServer();
    auto* m = MakeMusic();
    auto clip = SongClip();
    for (int level = 5; level <= 14; ++level) m->audioClipDic.Add(level, clip);

    // Ten cached: a read-ahead step fetches nothing.
    m->CheckLoadMusic();
    EXPECT_TRUE(m->loadingLevel.empty());
    EXPECT_EQ(client_->InFlight(), 0u);

    // Taking level 5 leaves nine clips, with 6 in the first used slot. Read-ahead counts up from
    // there, finds 6 to 14 present and asks for 15, the first gap.
    m->LoadMusic(5);
    EXPECT_TRUE(m->IsLoadDone);
    EXPECT_EQ(m->loadingLevel, std::vector<int32_t>{15});
    EXPECT_EQ(client_->InFlight(), 1u);
    ASSERT_TRUE(RunUntilQuiet());
    // Fifteen took the slot level 5 left; with ten cached the read-ahead rests.
    EXPECT_EQ(m->audioClipDic.Levels(), (std::vector<int32_t>{15, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    app_.Advance(0.2);
    EXPECT_EQ(client_->InFlight(), 0u);

    // Installing six frees the second slot; the base is now fifteen, so sixteen comes next.
    m->LoadMusic(6);
    EXPECT_EQ(m->loadingLevel, std::vector<int32_t>{16});
    ASSERT_TRUE(RunUntilQuiet());
    EXPECT_EQ(m->audioClipDic.Levels(), (std::vector<int32_t>{15, 16, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST_F(RequestMusicTest, AnEmptyCacheReadAheadDoesNothing) {
    StartGameServer();
    auto* m = MakeMusic();
    m->CheckLoadMusic();
    EXPECT_TRUE(m->loadingLevel.empty());
    EXPECT_EQ(client_->InFlight(), 0u);
}

TEST_F(RequestMusicTest, PlayAtEightTenthsPauseAndPlayingState) {
    StartGameServer();
    auto* m = MakeMusic();
    m->audioClipDic.Add(1, SongClip());
    m->LoadMusic(1);
    EXPECT_FALSE(m->IsMusicPlaying());
    m->PlayMusic();
    EXPECT_TRUE(m->IsMusicPlaying());
    EXPECT_FLOAT_EQ(m->Audios->volume(), 0.8f);
    app_.Advance(0.5);
    EXPECT_GT(m->Audios->time(), 0.3);
    m->PauseMusic();
    EXPECT_FALSE(m->IsMusicPlaying());
    // Playing again starts from the beginning.
    m->PlayMusic();
    EXPECT_TRUE(m->IsMusicPlaying());
    EXPECT_LT(m->Audios->time(), 0.1);
}

TEST_F(RequestMusicTest, TheReadAheadCacheKeepsSongsEncodedAndTheyPlayAsDecoded) {
    StartGameServer();
    auto* m = MakeMusic();
    m->LoadMusic(1);
    ASSERT_TRUE(RunUntil([&] { return m->IsLoadDone && m->audioClipDic.Count() == 10 && m->loadingLevel.empty(); }, 30));
    size_t held = 0, decoded = 0;
    for (int32_t level : m->audioClipDic.Levels()) {
        const auto clip = m->audioClipDic.Get(level);
        ASSERT_TRUE(clip->streamed()) << level;
        held += clip->MemoryBytes();
        decoded += static_cast<size_t>(clip->samples() * clip->channels()) * sizeof(float);
    }
    EXPECT_LT(held * 5, decoded);

    // The installed song sounds like the whole decode of the same bytes, at 0.8.
    ASSERT_TRUE(m->nowAudioClip && m->nowAudioClip->streamed());
    // The reference is decoded from the installed clip's own bytes and played through a second
    // mixer and device, so neither source is mixed into the other's output.
    const auto& bytes = *m->nowAudioClip->encoded();
    auto whole = engine::DecodeMp3(bytes, "whole");
    ASSERT_TRUE(whole) << whole.error;
    auto mixer = engine::AudioMixer::Create();
    engine::NullAudioDevice device(mixer);
    engine::AudioSource reference(mixer);
    reference.SetClip(whole.clip);
    reference.SetVolume(0.8f);
    reference.Play();
    m->PlayMusic();
    // Both sources start at the beginning and both devices pull the same amount, so equal indexes
    // are the same moment of the song.
    const auto heard = device_->Pull(48000);
    const auto expected = device.Pull(48000);
    ASSERT_EQ(heard.size(), expected.size());
    double worst = 0, energy = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        worst = std::max(worst, std::abs(double(heard[i]) - expected[i]));
        energy += double(heard[i]) * heard[i];
    }
    EXPECT_LT(worst, 2.0 / 32768);
    // Two silent outputs would also match, so the mean square must exceed 0.0001, which is a level
    // of about 0.01.
    EXPECT_GT(energy / heard.size(), 1e-4);
}

// Decodes counted by the thread they ran on.
struct DecodeThreads {
    static inline std::thread::id main;
    static inline std::atomic<int> onMain{0}, elsewhere{0};
    static void Hook() { (std::this_thread::get_id() == main ? onMain : elsewhere).fetch_add(1); }
};

TEST_F(RequestMusicTest, ASongIsProbedAndPlayedWithoutDecodingOnTheMainThread) {
    StartGameServer();
    auto* m = MakeMusic();
    DecodeThreads::main = std::this_thread::get_id();
    DecodeThreads::onMain = 0;
    DecodeThreads::elsewhere = 0;
    engine::SetDecodeHook(&DecodeThreads::Hook);
    m->LoadMusic(1);
    // The result is kept, not asserted: a failed ASSERT leaves the function at once and would
    // leave the hook installed for later tests. The assertions wait until the hook is cleared.
    const bool loaded = RunUntil([&] { return m->IsLoadDone; });
    if (loaded) {
        m->PlayMusic();
        app_.Advance(1.0);
    }
    const bool played = m->Audios->time() > 0.9;
    engine::SetDecodeHook(nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(played);
    // Without a decode elsewhere, zero on the main thread would only mean that the hook never ran.
    EXPECT_GT(DecodeThreads::elsewhere.load(), 0);
    EXPECT_EQ(DecodeThreads::onMain.load(), 0);
}

// ---- the song address

struct PathCase {
    nlohmann::json id;
    int answer;
    std::string title;
    int level;  // levels wrap around the table of three
    std::string path;
};

TEST_F(RequestMusicTest, SongPathIsIdAndTitlePercentEncoded) {
    const std::string song = SomeSongBytes();
    SongServer songs([&](int, const httplib::Request&, httplib::Response& res) { res.set_content(song, "audio/mpeg"); });
    Configuration::Instance().SongServerAddr = songs.Base();
    const std::vector<PathCase> cases = {
        {12, 2, "T", 0, "/music/12T.mp3"},
        {"12", 2, "T", 3, "/music/12T.mp3"},
        {12, 2, "茉莉花", 6, "/music/12%E8%8C%89%E8%8E%89%E8%8A%B1.mp3"},
        {"a7", 3, "两只 老虎", 1, "/music/a7%E4%B8%A4%E5%8F%AA%20%E8%80%81%E8%99%8E.mp3"},
    };
    auto* m = MakeMusic();
    FillCacheToNine(m);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        nlohmann::json rec = {{"id", c.id}, {"answer", c.answer}, {"1", "甲"}, {"2", "乙"}, {"3", "丙"}};
        rec[std::to_string(c.answer)] = c.title;
        ConfigInfo::MusicConfigList = {rec, rec, rec};
        // Level 1 uses record 1, so record 0 gets other contents there and code that took the
        // first record would ask for another path. Levels 0, 3 and 6 wrap to record 0 and need it
        // intact.
        if (c.level % 3 != 0) ConfigInfo::MusicConfigList[0] = nlohmann::json{{"id", 99}, {"answer", 1}, {"1", "别的"}};
        // dump() would put quotes around a string id, so a string is read with get. This address
        // is still unencoded; the percent encoding is checked on the target the server received.
        const std::string expectedUrl = songs.Base() + "/music/" + (c.id.is_string() ? c.id.get<std::string>() : c.id.dump()) +
                                        c.title + ".mp3";
        EXPECT_EQ(RequestMusic::SongUrl(c.level), expectedUrl);
        m->LoadMusic(c.level);
        ASSERT_TRUE(RunUntil([&] { return m->IsLoadDone; }));
        EXPECT_EQ(m->nowAudioClip->name(), c.title);
        ++n;
        ASSERT_EQ(static_cast<int>(songs.Targets().size()), n);
        EXPECT_EQ(songs.Targets().back(), c.path);
    }
}

// ---- answers: 200 and 304 decode, others count

TEST_F(RequestMusicTest, NotModifiedDecodesLikeOk) {
    SimpleTable(20);
    auto* m = MakeMusic();
    const std::string song = SomeSongBytes();
    struct Case {
        long status;
        bool cached;
    };
    // The body is a whole, decodable song in all five cases, so the status alone decides. That is
    // why 206 counts as a failure even though its bytes would play.
    const std::vector<Case> cases = {{200, true}, {304, true}, {404, false}, {500, false}, {206, false}};
    int level = 1;
    tq_test_support::RefusingPort noSongServer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        engine::net::Completion done;
        done.response = engine::net::Response{c.status, {}, song};
        m->loadingLevel.push_back(level);
        // No song server runs: a failure's retry finds nobody (that is the next test's business).
        Configuration::Instance().SongServerAddr = noSongServer.Url();
        m->OnSongResponse(level, "url", done);
        ASSERT_TRUE(RunUntil([&] { return c.cached ? m->audioClipDic.Contains(level) : true; }));
        EXPECT_EQ(m->audioClipDic.Contains(level), c.cached);
        if (c.cached) {
            EXPECT_EQ(m->audioClipDic.Get(level)->name(), "歌" + std::to_string(level));
            EXPECT_EQ(m->LoadFailDic.count(level), 0u);
        } else {
            EXPECT_EQ(m->LoadFailDic[level], 1);
        }
        // Drops the retry that a failure started, and the in-flight list with it, so the next
        // status begins with nothing running.
        client_->CancelAll();
        m->loadingLevel.clear();
        ++level;
    }
}

struct FailureCase {
    const char* name;
    int failures;          // answers that fail before the song is served
    bool garbage;          // the failures are 200s whose body does not decode (else 500s)
    bool givesUp;
};

class RequestMusicFailureTest : public RequestMusicTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RequestMusicFailureTest, FourFailuresRetrySilentlyTheFifthShowsTheQuitDialog) {
    const FailureCase c = GetParam();
    const std::string song = SomeSongBytes();
    SongServer songs([&](int hit, const httplib::Request&, httplib::Response& res) {
        // hit counts from 1. With failures = 4, requests 1 to 4 fail and the fifth gets the song,
        // which makes Hits() failures + 1 = 5.
        if (hit <= c.failures) {
            if (c.garbage) res.set_content("<html>not a song</html>", "audio/mpeg");
            else {
                res.status = 500;
                res.set_content("\x01\x02garbage", "text/plain");
            }
            return;
        }
        res.set_content(song, "audio/mpeg");
    });
    SimpleTable(30);
    Configuration::Instance().SongServerAddr = songs.Base();
    auto* m = MakeMusic();
    // With these neighbours cached the server sees requests for level 3 alone, so Hits() can be
    // compared exactly.
    FillCacheAround(m, 3);
    engine::LogCapture log;
    m->LoadMusic(3);

    if (!c.givesUp) {
        ASSERT_TRUE(RunUntil([&] { return m->IsLoadDone; }));
        EXPECT_EQ(songs.Hits(), c.failures + 1);
        EXPECT_FALSE(floatPage_->IsShowing());
        // The counter of the level survives its success.
        EXPECT_EQ(m->LoadFailDic[3], c.failures);
        EXPECT_FLOAT_EQ(gameMgr_->loadPregress, 0.2f);
        return;
    }
    ASSERT_TRUE(RunUntil([&] { return floatPage_->IsShowing(); }));
    EXPECT_EQ(floatPage_->ContentText(), "音乐加载失败，请检查网络");
    // The first request and four retries. In the FiveErrors case the sixth answer would have been
    // the song, but it is not asked for.
    EXPECT_EQ(songs.Hits(), 5);
    // Giving up takes the level off the in-flight list and drops its counter, unlike the success
    // path, where the counter stays.
    EXPECT_TRUE(m->loadingLevel.empty());
    EXPECT_EQ(m->LoadFailDic.count(3), 0u);
    EXPECT_FALSE(m->IsLoadDone);
    // The fifth failure is logged like the four before it. SimpleTable gives level 3 the id 4 and
    // the title 歌3, hence 4歌3 in the address.
    if (!c.garbage) EXPECT_EQ(log.Count("第3关 音乐加载失败 " + songs.Base() + "/music/4歌3.mp3 500"), 5);
    else EXPECT_EQ(log.Count("第3关 音乐解码失败"), 5);
    // No more requests, and the button quits the game.
    app_.Advance(0.5);
    EXPECT_EQ(songs.Hits(), 5);
    EXPECT_FALSE(app_.QuitRequested());
    floatPage_->Enter_Fun();
    EXPECT_TRUE(app_.QuitRequested());
}

// The name field becomes the end of the test's name, so it must be unique and free of spaces. With
// 1000 failures the song is out of reach, as loading stops after five.
INSTANTIATE_TEST_SUITE_P(Answers, RequestMusicFailureTest,
                         ::testing::Values(FailureCase{"FourErrors", 4, false, false},
                                           FailureCase{"FiveErrors", 5, false, true},
                                           FailureCase{"FourUndecodable", 4, true, false},
                                           FailureCase{"AlwaysUndecodable", 1000, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestMusicTest, NoResponseShowsTheRetryDialogAndKeepsTheLevelInFlight) {
    // A port nobody listens on: the connection is refused.
    int port = 0;
    {
        SongServer gone([](int, const httplib::Request&, httplib::Response&) {});
        port = gone.Port();
    }
    SimpleTable(10);
    Configuration::Instance().SongServerAddr = "http://127.0.0.1:" + std::to_string(port);
    auto* m = MakeMusic();
    engine::LogCapture log;
    m->LoadMusic(2);
    m->DownMusic(5);  // a read-ahead download that gets no answer either
    ASSERT_TRUE(RunUntil([&] { return log.Count("未接收到数据") == 2; }));
    EXPECT_TRUE(floatPage_->IsShowing());
    EXPECT_EQ(floatPage_->ContentText(), "请求音乐失败，请检查网络");
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/music/3歌2.mp3";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "--->  请求url " + url + " 未接收到数据，检查网络 "));
    // A refused connection is handled unlike a bad status: the level stays listed as in flight, no
    // failure is counted, and the retry waits for the button.
    EXPECT_EQ(m->loadingLevel, (std::vector<int32_t>{2, 5}));
    EXPECT_TRUE(m->LoadFailDic.empty());

    // The button sends both requests again.
    floatPage_->Enter_Fun();
    EXPECT_EQ(client_->InFlight(), 2u);
    ASSERT_TRUE(RunUntil([&] { return log.Count("未接收到数据") == 4; }));
    EXPECT_EQ(log.Count(url), 2);
    EXPECT_TRUE(floatPage_->IsShowing());
    EXPECT_EQ(m->loadingLevel, (std::vector<int32_t>{2, 5}));
    EXPECT_TRUE(m->LoadFailDic.empty());
    EXPECT_FALSE(m->IsLoadDone);
    EXPECT_FALSE(app_.QuitRequested());
}

// ---- the cache's slot order and the decoder's errors

TEST(LevelClipCache, InsertionsTakeTheSlotFreedLast) {
    auto a = std::make_shared<engine::AudioClip>("a", 48000, 1, std::vector<float>(10));
    auto b = std::make_shared<engine::AudioClip>("b", 48000, 1, std::vector<float>(10));
    LevelClipCache cache;
    EXPECT_FALSE(cache.FirstLevel().has_value());
    for (int level : {1, 2, 3}) EXPECT_TRUE(cache.Add(level, a));
    EXPECT_EQ(cache.Levels(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(cache.Remove(2));
    EXPECT_FALSE(cache.Remove(2));
    EXPECT_TRUE(cache.Add(4, a));
    EXPECT_EQ(cache.Levels(), (std::vector<int32_t>{1, 4, 3}));
    // From {1, 4, 3}, removing 1 frees slot 0 and removing 3 frees slot 2. The slot freed last is
    // used first: 5 goes to slot 2, 6 to slot 0, and 7 finds none free and is appended.
    cache.Remove(1);
    cache.Remove(3);
    cache.Add(5, a);  // the slot of 3
    cache.Add(6, a);  // the slot of 1
    cache.Add(7, a);  // a new slot
    EXPECT_EQ(cache.Levels(), (std::vector<int32_t>{6, 4, 5, 7}));
    // First means the first used slot, not the smallest number, since 4 is cached too. Read-ahead
    // counts from the first slot, so slot order decides which level is fetched next.
    EXPECT_EQ(cache.FirstLevel(), 6);
    EXPECT_EQ(cache.Count(), 4u);
    // Storing a level again keeps its slot and its clip.
    EXPECT_FALSE(cache.Add(4, b));
    EXPECT_EQ(cache.Get(4), a);
    EXPECT_EQ(cache.Levels(), (std::vector<int32_t>{6, 4, 5, 7}));
    EXPECT_EQ(cache.Get(99), nullptr);
}

TEST(AudioClipManager, DecodesKnownFormatsAndRaisesTheThreeErrors) {
    const std::string song = SomeSongBytes();
    auto bytesOf = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    auto clip = AudioClipManager::Load(bytesOf(song), engine::AudioType::MPEG, "song");
    ASSERT_TRUE(clip);
    EXPECT_GT(clip->samples(), 0);
    EXPECT_EQ(clip->name(), "song");

    engine::AudioClip tone("tone", 8000, 1, std::vector<float>(800, 0.25f));
    auto wav = engine::EncodeWav16(tone);
    auto fromWav = AudioClipManager::Load(wav, engine::AudioType::WAV);
    EXPECT_EQ(fromWav->samples(), 800);

    // Turns a thrown AudioLoadError into its text. The marker "no error" makes a missing exception
    // fail the comparisons below instead of passing unnoticed.
    auto errorOf = [&](std::span<const uint8_t> bytes, engine::AudioType type) -> std::string {
        try {
            AudioClipManager::Load(bytes, type);
        } catch (const AudioLoadError& e) {
            return e.what();
        }
        return "no error";
    };
    // The bytes are a good song, so this error comes from the type alone.
    EXPECT_EQ(errorOf(bytesOf(song), engine::AudioType::Unknown), "Unsupported format.");
    // A decoder that finishes without a playable clip; a decoder's own error keeps its text.
    engine::DecodeResult none;
    EXPECT_EQ(AudioClipManager::ErrorOf(none), "Unable to load audio.");
    engine::DecodeResult silent;
    silent.clip = std::make_shared<engine::AudioClip>("empty", 8000, 1, std::vector<float>{});
    EXPECT_EQ(AudioClipManager::ErrorOf(silent), "Unable to load audio.");
    engine::AudioClip empty("empty", 8000, 1, {});
    // The encoded temporary lives until the end of this statement, long enough for the span that
    // views it. The checks below leave the exact wording open and only rule out success and the
    // format error.
    const std::string noSamples = errorOf(engine::EncodeWav16(empty), engine::AudioType::WAV);
    EXPECT_NE(noSamples, "no error");
    EXPECT_NE(noSamples, "Unsupported format.");
    const std::string garbage = "definitely not audio";
    const std::string text = errorOf(bytesOf(garbage), engine::AudioType::MPEG);
    EXPECT_NE(text, "no error");
    EXPECT_NE(text, "Unsupported format.");
    EXPECT_FALSE(text.empty());

    EXPECT_EQ(AudioClipManager::SupportedFormats().at(".mp3"), engine::AudioType::MPEG);
    EXPECT_EQ(AudioClipManager::SupportedFormats().at(".ogg"), engine::AudioType::OGGVORBIS);
    EXPECT_EQ(AudioClipManager::SupportedFormats().at(".wav"), engine::AudioType::WAV);
    EXPECT_EQ(AudioClipManager::SupportedFormats().size(), 3u);
}

}  // namespace
}  // namespace tq_audio_test
