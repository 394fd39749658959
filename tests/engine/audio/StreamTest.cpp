// Streamed clips: kept encoded, decoded on the stream worker while they play, heard exactly as
// the whole decode would be.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioLoader.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioStream.h"
#include "engine/base/App.h"
#include "tests/engine/audio/LoaderSteps.h"
#include "tests/engine/audio/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace engine {
namespace {

using tq_test::EncodeMp3;
using tq_test::MusicLike;

// The tolerance the decoder is held to against the reference tool (16-bit output).
constexpr double kTolerance = 2.0 / 32768;

std::shared_ptr<const std::vector<uint8_t>> Song(int rate, double seconds) {
    return std::make_shared<const std::vector<uint8_t>>(EncodeMp3(MusicLike(rate, seconds), rate, 128));
}

AudioClipPtr Streamed(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    auto r = ProbeAudio(bytes, AudioType::MPEG, "streamed");
    EXPECT_TRUE(r) << r.error;
    return r.clip;
}

AudioClipPtr Decoded(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    auto r = DecodeMp3(*bytes, "decoded");
    EXPECT_TRUE(r) << r.error;
    return r.clip;
}

// A source on a mixer of its own, rendered by hand; the device waits for the decoder.
struct Player {
    explicit Player(AudioClipPtr clip, bool loop = false) {
        device.SetAwaitStreams(5000);
        source.SetClip(std::move(clip));
        source.SetLoop(loop);
    }
    std::vector<float> Pull(int frames) { return device.Pull(frames); }
    std::shared_ptr<AudioMixer> mixer = AudioMixer::Create();
    NullAudioDevice device{mixer};
    AudioSource source{mixer};
};

double WorstDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0) {
    EXPECT_EQ(a.size(), b.size());
    double worst = 0;
    for (size_t i = from; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(double(a[i]) - b[i]));
    return worst;
}

double Energy(const std::vector<float>& a) {
    double e = 0;
    for (float s : a) e += double(s) * s;
    return a.empty() ? 0 : e / a.size();
}

// ---------------------------------------------------------------- the probe

TEST(StreamProbe, KeepsTheBytesAndFindsTheLengthOfTheWholeDecode) {
    auto bytes = Song(44100, 1.5);
    auto streamed = Streamed(bytes);
    auto decoded = Decoded(bytes);
    ASSERT_TRUE(streamed && decoded);
    EXPECT_TRUE(streamed->streamed());
    EXPECT_FALSE(decoded->streamed());
    EXPECT_EQ(streamed->encoded(), bytes);
    EXPECT_TRUE(streamed->data().empty());
    EXPECT_EQ(streamed->samples(), decoded->samples());
    EXPECT_EQ(streamed->frequency(), decoded->frequency());
    EXPECT_EQ(streamed->channels(), decoded->channels());
    EXPECT_DOUBLE_EQ(streamed->length(), decoded->length());
    EXPECT_LT(streamed->MemoryBytes() * 5, decoded->MemoryBytes());
}

TEST(StreamProbe, AStreamThatDoesNotDecodeFailsLikeTheWholeDecode) {
    auto good = EncodeMp3(MusicLike(44100, 0.5), 44100, 128);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"garbage", std::vector<uint8_t>(4000, 0x5A)},
        {"an ID3 tag and nothing else", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}},
        {"a frame header and noise", {0xFF, 0xFB, 0x90, 0x64, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        auto whole = DecodeMp3(c.bytes);
        auto probed = ProbeAudio(std::make_shared<const std::vector<uint8_t>>(c.bytes), AudioType::MPEG);
        EXPECT_FALSE(whole) << c.what;
        EXPECT_FALSE(probed) << c.what;
        EXPECT_EQ(probed.error, whole.error) << c.what;
        EXPECT_FALSE(probed.error.empty()) << c.what;
    }
    // Cut short: as much as a whole decode of the same bytes gives.
    auto cut = std::make_shared<const std::vector<uint8_t>>(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    auto probed = ProbeAudio(cut, AudioType::MPEG);
    ASSERT_TRUE(probed) << probed.error;
    EXPECT_EQ(probed.clip->samples(), DecodeMp3(*cut).clip->samples());
}

TEST(StreamProbe, TheLoaderOpensOnItsWorkerAndReportsACorruptStream) {
    App app;
    AudioLoader loader(app);
    DecodeResult good, bad;
    int calls = 0;
    loader.Open(EncodeMp3(MusicLike(44100, 0.5), 44100, 128), AudioType::MPEG, "good", [&](DecodeResult r) {
        good = std::move(r);
        ++calls;
    });
    loader.Open(std::vector<uint8_t>(2000, 0x33), AudioType::MPEG, "bad", [&](DecodeResult r) {
        bad = std::move(r);
        ++calls;
    });
    tq_test::StepUntilDelivered(app, loader);
    ASSERT_EQ(calls, 2);
    ASSERT_TRUE(good) << good.error;
    EXPECT_TRUE(good.clip->streamed());
    EXPECT_EQ(good.clip->name(), "good");
    EXPECT_FALSE(bad);
    EXPECT_FALSE(bad.error.empty());
}

// ---------------------------------------------------------------- playing

TEST(StreamPlaybackEnd, AStreamWhoseDecoderCannotStartEndsRatherThanPlayingSilenceForEver) {
    // Only a clip made by hand can hold bytes that do not decode; the probe refuses them.
    auto bad = AudioClip::Streamed("bad", 44100, 2, 44100, std::make_shared<const std::vector<uint8_t>>(3000, 0x11),
                                   AudioType::MPEG);
    Player p(bad);
    p.source.Play();
    EXPECT_TRUE(p.source.isPlaying());
    auto out = p.Pull(4800);
    EXPECT_EQ(Energy(out), 0.0);
    EXPECT_FALSE(p.source.isPlaying());
}

// Output rate and a clip at another rate (resampled) or the same rate (frame for frame).
class StreamPlayback : public ::testing::TestWithParam<int> {};

TEST_P(StreamPlayback, SoundsLikeTheWholeDecodeToTheEnd) {
    auto bytes = Song(GetParam(), 1.2);
    Player streamed(Streamed(bytes)), decoded(Decoded(bytes));
    streamed.source.Play();
    decoded.source.Play();
    // Longer than the stream's ring, so the decoder has to keep up as it goes.
    const int total = static_cast<int>(1.3 * AudioMixer::kSampleRate);
    std::vector<float> a, b;
    for (int done = 0; done < total; done += 2400) {
        auto pa = streamed.Pull(2400);
        auto pb = decoded.Pull(2400);
        a.insert(a.end(), pa.begin(), pa.end());
        b.insert(b.end(), pb.begin(), pb.end());
        if (done == 24000) {
            // The spectrum of what plays is the same too.
            std::vector<float> sa(1024), sb(1024);
            streamed.source.GetSpectrumData(sa, 0, FFTWindow::BlackmanHarris);
            decoded.source.GetSpectrumData(sb, 0, FFTWindow::BlackmanHarris);
            EXPECT_LT(WorstDifference(sa, sb), 1e-5);
            EXPECT_NEAR(streamed.source.time(), decoded.source.time(), 1e-9);
        }
    }
    EXPECT_LT(WorstDifference(a, b), kTolerance);
    EXPECT_GT(Energy(a), 0.01);
    // Both ran out at the clip's end.
    EXPECT_FALSE(streamed.source.isPlaying());
    EXPECT_FALSE(decoded.source.isPlaying());
}

TEST_P(StreamPlayback, PauseAndResumeGoOnFromTheSameFrame) {
    auto bytes = Song(GetParam(), 1.0);
    Player streamed(Streamed(bytes)), decoded(Decoded(bytes));
    for (Player* p : {&streamed, &decoded}) {
        p->source.Play();
        p->Pull(12000);
        p->source.Pause();
    }
    const double at = streamed.source.time();
    EXPECT_NEAR(at, 0.25, 1e-3);
    EXPECT_NEAR(at, decoded.source.time(), 1e-9);
    EXPECT_FALSE(streamed.source.isPlaying());
    auto silent = streamed.Pull(9600);
    EXPECT_EQ(Energy(silent), 0.0);
    EXPECT_DOUBLE_EQ(streamed.source.time(), at);
    streamed.source.UnPause();
    decoded.source.UnPause();
    EXPECT_TRUE(streamed.source.isPlaying());
    EXPECT_LT(WorstDifference(streamed.Pull(9600), decoded.Pull(9600)), kTolerance);
    // Play starts the song from its start again.
    streamed.source.Play();
    decoded.source.Play();
    EXPECT_LT(WorstDifference(streamed.Pull(4800), decoded.Pull(4800)), kTolerance);
}

TEST_P(StreamPlayback, ALoopWrapsToTheFirstFrame) {
    auto bytes = Song(GetParam(), 0.3);
    Player streamed(Streamed(bytes), true), decoded(Decoded(bytes), true);
    streamed.source.Play();
    decoded.source.Play();
    std::vector<float> a, b;
    for (int i = 0; i < 25; ++i) {  // 1.25 s: four passes and a sixth of the fifth
        auto pa = streamed.Pull(2400);
        auto pb = decoded.Pull(2400);
        a.insert(a.end(), pa.begin(), pa.end());
        b.insert(b.end(), pb.begin(), pb.end());
    }
    // The first resampled frame of a whole clip borrows the clip's last frame as its neighbour,
    // which a stream has not decoded yet; from the second output frame on they agree.
    EXPECT_LT(WorstDifference(a, b, 4), kTolerance);
    EXPECT_TRUE(streamed.source.isPlaying());
    EXPECT_NEAR(streamed.source.time(), decoded.source.time(), 1e-9);
    EXPECT_NEAR(streamed.source.time(), 0.05, 1e-3);
}

TEST_P(StreamPlayback, AOneShotOverAStreamedSongMixesBoth) {
    auto bytes = Song(GetParam(), 1.0);
    auto coin = std::make_shared<const AudioClip>("coin", AudioMixer::kSampleRate, 1, std::vector<float>(4800, 0.25f));
    Player streamed(Streamed(bytes)), alone(Decoded(bytes));
    streamed.source.Play();
    alone.source.Play();
    streamed.Pull(4800);
    alone.Pull(4800);
    streamed.source.PlayOneShot(coin, 0.5f);
    auto a = streamed.Pull(9600);
    auto b = alone.Pull(9600);
    // The coin adds 0.25 × 0.5 to both channels for its 0.1 s, and the song goes on under it.
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i] - b[i], i < 9600 ? 0.125 : 0.0, kTolerance) << i;
    EXPECT_TRUE(streamed.source.isPlaying());
}

TEST_P(StreamPlayback, AStreamedClipPlaysAsAOneShotToo) {
    auto bytes = Song(GetParam(), 0.4);
    Player streamed(nullptr), decoded(nullptr);
    streamed.source.PlayOneShot(Streamed(bytes), 0.5f);
    decoded.source.PlayOneShot(Decoded(bytes), 0.5f);
    EXPECT_TRUE(streamed.source.isPlaying());
    auto a = streamed.Pull(24000);
    EXPECT_LT(WorstDifference(a, decoded.Pull(24000)), kTolerance);
    EXPECT_GT(Energy(a), 0.001);
    EXPECT_FALSE(streamed.source.isPlaying());
    streamed.Pull(0);
    ASSERT_TRUE(streamed.mixer->WaitForStreams(5000));
    EXPECT_EQ(streamed.mixer->OpenStreams(), 0u);  // let go of once it ended
}

INSTANTIATE_TEST_SUITE_P(Rates, StreamPlayback, ::testing::Values(44100, 48000),
                         [](const auto& info) { return "Clip" + std::to_string(info.param) + "Hz"; });

// ---------------------------------------------------------------- threads

// The decode hook: which threads decoded, and a gate that holds the decoder where it is.
struct DecodeWatch {
    static std::mutex mutex;
    static std::condition_variable cv;
    static std::set<std::thread::id> threads;
    static int calls;
    static bool held;
    static bool holding;
    static void Hook() {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++calls;
        holding = held;
        cv.notify_all();
        cv.wait(lock, [] { return !held; });
        holding = false;
    }
    static void Reset() {
        std::lock_guard lock(mutex);
        threads.clear();
        calls = 0;
        held = false;
        holding = false;
    }
    static void Hold(bool on) {
        {
            std::lock_guard lock(mutex);
            held = on;
        }
        cv.notify_all();
    }
    static bool WaitHolding() {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), [] { return holding; });
    }
};
std::mutex DecodeWatch::mutex;
std::condition_variable DecodeWatch::cv;
std::set<std::thread::id> DecodeWatch::threads;
int DecodeWatch::calls = 0;
bool DecodeWatch::held = false;
bool DecodeWatch::holding = false;

class StreamThreads : public ::testing::Test {
protected:
    void SetUp() override {
        DecodeWatch::Reset();
        SetDecodeHook(&DecodeWatch::Hook);
    }
    void TearDown() override {
        DecodeWatch::Hold(false);
        SetDecodeHook(nullptr);
    }
};

TEST_F(StreamThreads, NothingIsDecodedOnTheMainThread) {
    App app;
    auto mixer = AudioMixer::Create();
    NullAudioDevice device(mixer, &app);
    device.SetAwaitStreams(5000);
    AudioLoader loader(app);
    AudioSource source(mixer);
    AudioClipPtr clip;
    loader.Open(EncodeMp3(MusicLike(44100, 1.0), 44100, 128), AudioType::MPEG, "song",
                [&](DecodeResult r) { clip = r.clip; });
    tq_test::StepUntilDelivered(app, loader);
    ASSERT_TRUE(clip);
    source.SetClip(clip);
    source.Play();
    for (int i = 0; i < 90; ++i) app.Step(1.0 / 60);  // 1.5 s: the whole song, heard
    EXPECT_FALSE(source.isPlaying());
    std::lock_guard lock(DecodeWatch::mutex);
    EXPECT_GT(DecodeWatch::calls, 50);       // the probe and the playback both decoded
    EXPECT_GE(DecodeWatch::threads.size(), 2u);  // on the loader's worker and the stream worker
    EXPECT_EQ(DecodeWatch::threads.count(std::this_thread::get_id()), 0u);
}

// A whole stream with its info frame is probed from a few frames and its frame headers; a cut one
// (the info frame declares more than there is) is decoded whole. Both get the length a full
// decode gives.
TEST_F(StreamThreads, AWholeStreamIsProbedWithoutDecodingItAll) {
    const auto whole = Song(44100, 3.0);
    auto cut = std::make_shared<const std::vector<uint8_t>>(whole->begin(), whole->begin() + static_cast<long>(whole->size() * 2 / 3));
    struct Case {
        const char* what;
        std::shared_ptr<const std::vector<uint8_t>> bytes;
        bool quick;
    };
    for (const Case& c : {Case{"whole", whole, true}, Case{"cut", cut, false}}) {
        SCOPED_TRACE(c.what);
        const auto decoded = DecodeMp3(*c.bytes);
        ASSERT_TRUE(decoded) << decoded.error;
        DecodeWatch::Reset();
        auto probed = ProbeAudio(c.bytes, AudioType::MPEG, "song");
        ASSERT_TRUE(probed) << probed.error;
        EXPECT_EQ(probed.clip->samples(), decoded.clip->samples());
        EXPECT_EQ(probed.clip->frequency(), decoded.clip->frequency());
        EXPECT_EQ(probed.clip->channels(), decoded.clip->channels());
        std::lock_guard lock(DecodeWatch::mutex);
        const int frames = static_cast<int>(decoded.clip->samples() / 1152);
        if (c.quick) EXPECT_LT(DecodeWatch::calls, 20) << "of " << frames << " frames";
        else EXPECT_GT(DecodeWatch::calls, frames / 2);
    }
}

TEST_F(StreamThreads, TheMixerPlaysSilenceWhileTheDecoderIsBehindAndNeverWaits) {
    auto bytes = Song(48000, 1.0);
    auto clip = Streamed(bytes);
    auto mixer = AudioMixer::Create();
    NullAudioDevice device(mixer);  // does not wait for the decoder
    AudioSource source(mixer);
    source.SetClip(clip);
    DecodeWatch::Hold(true);
    source.Play();
    ASSERT_TRUE(DecodeWatch::WaitHolding());
    auto starved = device.Pull(4800);  // returns although the decoder is held
    EXPECT_EQ(Energy(starved), 0.0);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_DOUBLE_EQ(source.time(), 0.0);
    DecodeWatch::Hold(false);
    ASSERT_TRUE(mixer->WaitForStreams(5000));
    // Then it starts from the first frame, as if it had not waited.
    Player decoded(Decoded(bytes));
    decoded.source.Play();
    EXPECT_LT(WorstDifference(device.Pull(4800), decoded.Pull(4800)), kTolerance);
}

TEST_F(StreamThreads, StopDuringADecodeLetsGoOfTheStream) {
    auto clip = Streamed(Song(44100, 2.0));
    auto mixer = AudioMixer::Create();
    NullAudioDevice device(mixer);
    {
        AudioSource source(mixer);
        source.SetClip(clip);
        DecodeWatch::Hold(true);
        source.Play();
        ASSERT_TRUE(DecodeWatch::WaitHolding());
        EXPECT_EQ(mixer->OpenStreams(), 1u);
        source.Play();  // again from the start: a new stream, the first one cancelled
        source.Stop();
        device.Pull(0);  // the mixer takes the commands
        DecodeWatch::Hold(false);
        ASSERT_TRUE(mixer->WaitForStreams(5000));
        EXPECT_EQ(mixer->OpenStreams(), 0u);
        EXPECT_FALSE(source.isPlaying());
        // Playing again works after the stop.
        source.Play();
        device.Pull(0);
        ASSERT_TRUE(mixer->WaitForStreams(5000));
        EXPECT_EQ(mixer->OpenStreams(), 1u);
        DecodeWatch::Hold(true);
        device.Pull(20000);
    }  // the source goes while its stream decodes
    device.Pull(0);
    DecodeWatch::Hold(false);
    ASSERT_TRUE(mixer->WaitForStreams(5000));
    EXPECT_EQ(mixer->OpenStreams(), 0u);
    EXPECT_EQ(clip.use_count(), 1) << "nothing holds the song any more";
}

}  // namespace
}  // namespace engine
