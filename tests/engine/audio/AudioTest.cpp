/*
 * Exercises audio decoding, playback and spectrum analysis from end to end, with signals whose
 * correct output can be worked out by hand. The helpers at the top build clips and WAV bytes in
 * memory, so most tests need no audio files. Playback tests attach a source to a mixer and pull
 * frames from a null device on the test thread. How far playback has got therefore depends on the
 * frame counts pulled and not on the clock. Output is interleaved stereo at the mixer's rate, so
 * frame n starts at index 2 * n. The exceptions are the loader and SDL tests, which involve other
 * threads and so step an App until results arrive.
 */
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioLoader.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/FrequencyAnalysis.h"
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "tests/engine/audio/OggFixture.h"
#include "tests/engine/audio/LoaderSteps.h"
#include "tests/engine/audio/TestSignals.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <numbers>
#include <thread>

extern char** environ;

namespace engine {
namespace {

using tq_test::EncodeMp3;
using tq_test::MusicLike;

// Runs a program found through PATH and waits for it. The result is its exit code, or -1 when it
// can't be started, can't be waited for or ends by a signal. The list must hold at least the
// program's name, since argv[0] is what gets spawned.
int RunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers refer into args, which is taken by value because argv needs writable strings.
    // It must not change until the spawn has happened.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A frame holds one sample per channel, so the clip stores frames * channels values. At the
// default rate one clip frame is one output frame, which keeps the expected positions simple.
AudioClipPtr Constant(float value, int frames, int rate = AudioMixer::kSampleRate, int channels = 1) {
    return std::make_shared<const AudioClip>("const", rate, channels,
                                             std::vector<float>(static_cast<size_t>(frames * channels), value));
}

// Mono clip whose sample i is i / frames: the output tells where in the clip playback is.
AudioClipPtr Ramp(int frames) {
    // Dividing by the frame count keeps every value below 1. With 48000 frames, sample 12000 reads
    // 0.25.
    std::vector<float> d(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) d[static_cast<size_t>(i)] = static_cast<float>(i) / frames;
    return std::make_shared<const AudioClip>("ramp", AudioMixer::kSampleRate, 1, std::move(d));
}

// Tests that loop this clip rely on it holding whole periods: 1000 Hz for 0.5 s is exactly 500, so
// the wave joins at the loop point. A broken period would click there and smear the spectrum.
AudioClipPtr Sine(double hz, int rate, double seconds, float amplitude = 0.8f) {
    int n = static_cast<int>(rate * seconds);
    std::vector<float> d(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        d[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
    return std::make_shared<const AudioClip>("sine", rate, 1, std::move(d));
}

// Every byte of a string literal, embedded zeros included.
template <size_t N>
std::vector<uint8_t> bytes(const char (&s)[N]) {
    // N counts the terminating zero that the compiler adds, so it is left out here.
    return std::vector<uint8_t>(s, s + N - 1);
}

// A WAV file with the given header fields; dataSize < 0 leaves out the data chunk.
std::vector<uint8_t> Wav(int format, int channels, uint32_t rate, int bits, int64_t dataSize, std::vector<uint8_t> data) {
    // The fields are written as given, without checks, so callers can build headers that
    // contradict themselves or the data. dataSize goes into the chunk header while the bytes
    // appended are those of data, and the two may differ.
    std::vector<uint8_t> w;
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(t[i])); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&](int v) { w.push_back(static_cast<uint8_t>(v)); w.push_back(static_cast<uint8_t>(v >> 8)); };
    // RIFF numbers are little-endian. The 36 is what follows the size field besides the samples: 4
    // bytes for WAVE, 24 for the fmt chunk and 8 for the data chunk's header.
    tag("RIFF"); u32(36 + static_cast<uint32_t>(data.size())); tag("WAVE");
    tag("fmt "); u32(16); u16(format); u16(channels); u32(rate);
    // Bytes per second, then bytes per frame, then bits per sample. Mono 16-bit at 44100 Hz gives
    // 88200, 2 and 16.
    u32(rate * static_cast<uint32_t>(channels * bits / 8)); u16(channels * bits / 8); u16(bits);
    if (dataSize >= 0) {
        tag("data");
        u32(static_cast<uint32_t>(dataSize));
        w.insert(w.end(), data.begin(), data.end());
    }
    return w;
}

// Members are initialised in the order they are declared, so the mixer has to stay above the
// device that is built from it.
struct Rig {
    std::shared_ptr<AudioMixer> mixer = AudioMixer::Create();
    NullAudioDevice device{mixer};
};

// ---------------------------------------------------------------- decoding

TEST(AudioDecode, Mp3MatchesTheMpg123Tool) {
    // The reference is the mpg123 program, which must be on the PATH. Its WAV output is read back
    // with DecodeWav, so a fault there would show up here too.
    const int rate = 44100;
    auto signal = MusicLike(rate, 2.0);
    auto mp3 = EncodeMp3(signal, rate, 128);
    ASSERT_GT(mp3.size(), 1000u);
    auto mp3Path = tq_test::TempFile("compare.mp3");
    auto wavPath = tq_test::TempFile("compare.wav");
    tq_test::WriteFile(mp3Path, mp3);
    ASSERT_EQ(RunTool({"mpg123", "-q", "-w", wavPath.string(), mp3Path.string()}), 0);

    auto ours = DecodeMp3(mp3, "compare");
    ASSERT_TRUE(ours) << ours.error;
    auto tool = DecodeWav(tq_test::ReadFile(wavPath));
    ASSERT_TRUE(tool) << tool.error;
    // Deletes the whole directory that holds the MP3, which is possible now because the tool's
    // output is already in memory.
    std::filesystem::remove_all(mp3Path.parent_path());

    EXPECT_EQ(ours.clip->frequency(), rate);
    EXPECT_EQ(ours.clip->channels(), 2);
    // These have to be assertions: the loop below indexes the tool's samples with the size of
    // ours, so unequal lengths would read out of range.
    ASSERT_EQ(ours.clip->frequency(), tool.clip->frequency());
    ASSERT_EQ(ours.clip->channels(), tool.clip->channels());
    ASSERT_EQ(ours.clip->samples(), tool.clip->samples());
    // Encoder delay and padding are trimmed: as long as the input.
    EXPECT_EQ(ours.clip->samples(), static_cast<int64_t>(signal.size() / 2));

    double worst = 0, energy = 0;
    const auto& a = ours.clip->data();
    const auto& b = tool.clip->data();
    for (size_t i = 0; i < a.size(); ++i) {
        // Lossy decoding can overshoot full scale. Our floats keep the overshoot but a 16-bit file
        // can't, so ours are clamped before comparing. The limit below is two 16-bit steps.
        worst = std::max(worst, std::abs(static_cast<double>(std::clamp(a[i], -1.0f, 1.0f)) - b[i]));
        energy += a[i] * a[i];
    }
    EXPECT_LT(worst, 2.0 / 32768) << "the tool writes 16-bit samples; ours are float";
    EXPECT_GT(energy / a.size(), 0.01) << "decoded audio is not silent";

    // And it is the signal that went in (lossy, so loosely).
    double err = 0, ref = 0;
    // Error energy relative to signal energy; 0.01 means the error lies 20 dB below the signal.
    // Comparing sample by sample works only because the encoder delay is trimmed, as even a small
    // shift would count as error.
    for (size_t i = 0; i < a.size(); ++i) {
        err += (a[i] - signal[i]) * (a[i] - signal[i]);
        ref += signal[i] * signal[i];
    }
    EXPECT_LT(err / ref, 0.01);
}

TEST(AudioDecode, WavEncodingsRoundTrip) {
    // Six values in two channels make three frames. They include -1.0, the lowest value a 16-bit
    // sample can hold.
    auto clip = std::make_shared<AudioClip>("x", 22050, 2, std::vector<float>{0.5f, -0.5f, 0.25f, -1.0f, 0.0f, 0.75f});
    auto wav = EncodeWav16(*clip);
    auto r = DecodeAudio(wav, AudioType::Unknown);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.clip->frequency(), 22050);
    EXPECT_EQ(r.clip->channels(), 2);
    ASSERT_EQ(r.clip->samples(), 3);
    for (size_t i = 0; i < clip->data().size(); ++i) EXPECT_NEAR(r.clip->data()[i], clip->data()[i], 1.0 / 16384);

    // Same file in other sample formats: 8-bit, 24-bit, float.
    struct Case { int format, bits; };
    for (Case c : {Case{1, 8}, Case{1, 24}, Case{3, 32}}) {
        // Reuses the 44-byte header of the 16-bit file and patches the format, bytes per frame,
        // bit depth and, further down, the data size. The RIFF size at offset 4 and the byte rate
        // at 28 keep their 16-bit values, so the test passes only while DecodeWav accepts that.
        std::vector<uint8_t> w(wav.begin(), wav.begin() + 44);
        int width = c.bits / 8;
        auto put16 = [&](size_t at, int v) { w[at] = static_cast<uint8_t>(v); w[at + 1] = static_cast<uint8_t>(v >> 8); };
        put16(20, c.format);
        put16(32, 2 * width);
        put16(34, c.bits);
        for (float f : clip->data()) {
            if (c.format == 3) {
                uint8_t b[4];
                std::memcpy(b, &f, 4);
                w.insert(w.end(), b, b + 4);
            } else if (c.bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128: -1.0 becomes 0 and 0.5
                // becomes 192. The cap keeps an input of 1.0 from reaching 256 and wrapping to 0.
                w.push_back(static_cast<uint8_t>(std::lround(std::min(f * 128 + 128, 255.0f))));
            } else {
                // Signed 24-bit, low byte first: 0.5 becomes 4194304, stored as 00 00 40 in hex.
                // The positive limit is one step lower than the negative one, as in two's
                // complement.
                int32_t v = static_cast<int32_t>(std::lround(std::clamp(f * 8388608.0f, -8388608.0f, 8388607.0f)));
                w.push_back(static_cast<uint8_t>(v));
                w.push_back(static_cast<uint8_t>(v >> 8));
                w.push_back(static_cast<uint8_t>(v >> 16));
            }
        }
        // Known only once the samples are appended: six values take 6 bytes at 8 bits, 18 at 24
        // bits and 24 as floats.
        uint32_t data = static_cast<uint32_t>(w.size() - 44);
        for (int i = 0; i < 4; ++i) w[40 + i] = static_cast<uint8_t>(data >> (8 * i));
        auto d = DecodeWav(w);
        ASSERT_TRUE(d) << c.bits << " bits: " << d.error;
        ASSERT_EQ(d.clip->samples(), 3);
        // The tolerance has to cover the coarsest format, where one 8-bit step is 1/128 or about
        // 0.008.
        for (size_t i = 0; i < clip->data().size(); ++i)
            EXPECT_NEAR(d.clip->data()[i], clip->data()[i], 1.0 / 100) << c.bits << " bits, sample " << i;
    }
}

TEST(AudioDecode, OggVorbisToneDecodes) {
    auto ogg = tq_test::Base64Decode(tq_test::kTone440OggBase64);
    ASSERT_EQ(SniffAudioType(ogg), AudioType::OGGVORBIS);
    auto r = DecodeAudio(ogg, AudioType::OGGVORBIS, "tone");
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.clip->frequency(), 22050);
    EXPECT_EQ(r.clip->channels(), 1);
    EXPECT_NEAR(r.clip->length(), 0.25, 0.01);
    // Pitch from the upward zero crossings of the middle half, level from the RMS.
    const auto& d = r.clip->data();
    // The middle half avoids the edges of the tone and keeps d[i - 1] in range. It lasts about
    // 0.125 s, or 55 periods of 440 Hz, so one crossing more or less moves the estimate by 8 Hz,
    // within the allowed 10.
    size_t a = d.size() / 4, b = 3 * d.size() / 4;
    int crossings = 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) {
        if (d[i - 1] < 0 && d[i] >= 0) ++crossings;
        sum += d[i] * d[i];
    }
    double seconds = static_cast<double>(b - a) / 22050;
    EXPECT_NEAR(crossings / seconds, 440.0, 10.0);
    // The RMS of a sine is its amplitude divided by the square root of 2, so 0.5 gives about
    // 0.354.
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(b - a)), 0.5 / std::sqrt(2.0), 0.03);
    // Cut short, it is an error or a shorter clip, never a crash.
    auto cut = DecodeOgg(std::vector<uint8_t>(ogg.begin(), ogg.begin() + static_cast<long>(ogg.size() / 3)));
    if (cut) EXPECT_LT(cut.clip->length(), 0.25);
    else EXPECT_FALSE(cut.error.empty());
}

TEST(AudioDecode, BadInputIsAnErrorNeverACrash) {
    auto mp3 = EncodeMp3(MusicLike(44100, 0.3), 44100, 96);
    std::vector<uint8_t> noise(4096);
    // The fixed seed makes the noise the same on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (auto& b : noise) b = static_cast<uint8_t>(rng() & 0x7F);  // no 0xFF: no MPEG frame sync
    struct Case { const char* what; std::vector<uint8_t> data; AudioType type; };
    std::vector<Case> cases = {
        {"empty mp3", {}, AudioType::MPEG},
        {"empty wav", {}, AudioType::WAV},
        {"empty ogg", {}, AudioType::OGGVORBIS},
        {"empty unknown", {}, AudioType::Unknown},
        {"text as mp3", bytes("<html>404 Not Found</html>"), AudioType::MPEG},
        {"noise as mp3", noise, AudioType::MPEG},
        {"ID3 header only", bytes("ID3\x04\x00\x00\x00\x00\x00\x10"), AudioType::MPEG},
        {"noise as ogg", noise, AudioType::OGGVORBIS},
        {"OggS and nothing", bytes("OggS\x00\x02\x00\x00"), AudioType::OGGVORBIS},
        {"mp3 as ogg", mp3, AudioType::OGGVORBIS},
        {"mp3 as wav", mp3, AudioType::WAV},
        {"RIFF header only", bytes("RIFF\x24\x00\x00\x00WAVE"), AudioType::WAV},
        {"wav without data", Wav(1, 1, 44100, 16, -1, {}), AudioType::WAV},
        {"wav with 0 channels", Wav(1, 0, 44100, 16, 4, {1, 2, 3, 4}), AudioType::WAV},
        {"wav with 12-bit samples", Wav(1, 1, 44100, 12, 4, {1, 2, 3, 4}), AudioType::WAV},
        {"wav with rate 0", Wav(1, 1, 0, 16, 4, {1, 2, 3, 4}), AudioType::WAV},
        {"wav with a huge data size", Wav(1, 1, 44100, 16, 0x7FFFFFFF, {1}), AudioType::WAV},
        {"wav in an unknown encoding", Wav(2, 1, 44100, 16, 4, {1, 2, 3, 4}), AudioType::WAV},
        {"text unknown", bytes("hello"), AudioType::Unknown},
    };
    // The type is passed as stated in the case, so most inputs go to a decoder that doesn't fit
    // them. A failure must carry a message as well as no clip.
    for (auto& c : cases) {
        auto r = DecodeAudio(c.data, c.type, c.what);
        EXPECT_FALSE(r) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    // The first 1000 bytes of a good MP3 still give the audio they hold.
    auto head = DecodeMp3(std::vector<uint8_t>(mp3.begin(), mp3.begin() + 1000));
    EXPECT_TRUE(head) << head.error;
}

TEST(AudioDecode, TypeFromExtensionAndBytes) {
    // The extension includes its dot, and the upper-case case shows that letter case doesn't
    // matter.
    EXPECT_EQ(AudioTypeFromExtension(".mp3"), AudioType::MPEG);
    EXPECT_EQ(AudioTypeFromExtension(".OGG"), AudioType::OGGVORBIS);
    EXPECT_EQ(AudioTypeFromExtension(".wav"), AudioType::WAV);
    EXPECT_EQ(AudioTypeFromExtension(".flac"), AudioType::Unknown);
    auto mp3 = EncodeMp3(MusicLike(44100, 0.2), 44100, 96);
    EXPECT_EQ(SniffAudioType(mp3), AudioType::MPEG);
    // With an Unknown type, DecodeAudio has to work out the format from the bytes.
    auto r = DecodeAudio(mp3, AudioType::Unknown);
    EXPECT_TRUE(r) << r.error;
}

TEST(AudioDecode, LoaderDecodesOnAWorkerAndCompletesOnTheMainThread) {
    App app;
    AudioLoader loader(app);
    auto mp3 = EncodeMp3(MusicLike(44100, 0.5), 44100, 128);
    const auto mainThread = std::this_thread::get_id();
    int calls = 0;
    DecodeResult good, bad;
    // The callbacks write to locals by reference without a lock. That holds because they run on
    // this thread, which the first one checks.
    loader.Load(mp3, AudioType::MPEG, "good", [&](DecodeResult r) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        good = std::move(r);
        ++calls;
    });
    loader.Load({1, 2, 3}, AudioType::MPEG, "bad", [&](DecodeResult r) { bad = std::move(r); ++calls; });
    auto cancelled = loader.Load(mp3, AudioType::MPEG, "cancelled", [&](DecodeResult) { ADD_FAILURE() << "cancelled"; });
    // Callbacks run only when the app is stepped, so cancelling here is early enough even if the
    // worker has already decoded the clip. Of three loads, two may report.
    loader.Cancel(cancelled);
    tq_test::StepUntilDelivered(app, loader);
    ASSERT_EQ(calls, 2);
    ASSERT_TRUE(good) << good.error;
    EXPECT_EQ(good.clip->name(), "good");
    EXPECT_FALSE(bad);
    EXPECT_FALSE(bad.error.empty());
}

TEST(AudioDecode, LoaderGoneBeforeItsWorkIsDoneCallsNobody) {
    App app;
    auto mp3 = EncodeMp3(MusicLike(44100, 2.0), 44100, 128);
    int calls = 0;
    {
        // The inner scope destroys the loader while the app lives on. Four clips of two seconds
        // make it likely that decoding is still under way at that moment.
        AudioLoader loader(app);
        for (int i = 0; i < 4; ++i) loader.Load(mp3, AudioType::MPEG, "x", [&](DecodeResult) { ++calls; });
    }  // joins the worker; queued and finished results are dropped
    // Gives any completion still waiting in the app a chance to run; without this step the count
    // would be 0 in any case.
    app.Advance(0.1);
    EXPECT_EQ(calls, 0);
}

// ---------------------------------------------------------------- playing

TEST(AudioSource, OneShotOverALoopingClipMixesBoth) {
    Rig rig;
    AudioSource source(rig.mixer);
    source.SetClip(Constant(0.2f, 2400));  // 50 ms, loops many times below
    source.SetLoop(true);
    source.Play();
    // Two passes of the 2400-frame loop, so the one-shot starts on a source that has already
    // wrapped.
    rig.device.Pull(4800);
    // 4800 frames at 24000 Hz last 9600 output frames, exactly the next two pulls. Volume 0.5
    // turns 0.3 into 0.15.
    source.PlayOneShot(Constant(0.3f, 4800, 24000), 0.5f);  // 0.2 s at half the output rate
    const auto& during = rig.device.Pull(4800);
    for (size_t i = 0; i < during.size(); ++i) ASSERT_NEAR(during[i], 0.2f + 0.15f, 1e-5) << i;
    EXPECT_TRUE(source.isPlaying());
    rig.device.Pull(4800);  // the one-shot's last 0.1 s
    const auto& after = rig.device.Pull(4800);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_NEAR(after[i], 0.2f, 1e-5) << i;
    EXPECT_TRUE(source.isPlaying());

    // A one-shot on a stopped source sounds, and the source plays while it does.
    source.Stop();
    EXPECT_FALSE(source.isPlaying());
    source.PlayOneShot(Constant(0.4f, 480), 1.0f);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(rig.device.Pull(240)[0], 0.4f, 1e-5);
    // 240 of the one-shot's 480 frames are left, so this pull runs past its end and the source
    // stops by itself.
    rig.device.Pull(480);
    EXPECT_FALSE(source.isPlaying());
}

TEST(AudioSource, PauseAndResumeKeepThePosition) {
    Rig rig;
    AudioSource source(rig.mixer);
    const int frames = 48000;
    source.SetClip(Ramp(frames));
    source.SetVolume(1.0f);
    source.Play();
    // A quarter of the ramp, so the position is 0.25 s and the next sample must read 0.25.
    rig.device.Pull(12000);
    source.Pause();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_TRUE(source.isPaused());
    const auto& paused = rig.device.Pull(4800);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float f) { return f == 0.0f; }));
    EXPECT_NEAR(source.time(), 0.25, 1e-6);
    source.UnPause();
    EXPECT_TRUE(source.isPlaying());
    const auto& resumed = rig.device.Pull(100);
    EXPECT_NEAR(resumed[0], 12000.0f / frames, 1e-6);  // the very next sample
    // Index 2 * 99 is the left channel of frame 99.
    EXPECT_NEAR(resumed[2 * 99], 12099.0f / frames, 1e-6);

    // Play starts over, even from a pause.
    source.Pause();
    source.Play();
    // Resuming would read about 0.252 here, since 12100 frames had been played, so 0 shows that
    // Play rewound.
    EXPECT_NEAR(rig.device.Pull(10)[0], 0.0f, 1e-6);
}

TEST(AudioSource, ANonLoopingClipEndsByItselfAndStopRewinds) {
    Rig rig;
    AudioSource source(rig.mixer);
    source.SetClip(Constant(0.5f, 4800));
    source.Play();
    EXPECT_TRUE(source.isPlaying());
    rig.device.Pull(4000);
    EXPECT_TRUE(source.isPlaying());
    // 800 of the 4800 frames remain. Frame 799 is thus the last with sound and frame 800 the first
    // silent one.
    const auto& tail = rig.device.Pull(1600);
    EXPECT_NEAR(tail[2 * 799], 0.5f, 1e-6);
    EXPECT_EQ(tail[2 * 800], 0.0f);
    EXPECT_FALSE(source.isPlaying());

    source.Play();
    rig.device.Pull(2400);
    source.Stop();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0);
    EXPECT_EQ(rig.device.Pull(100)[0], 0.0f);
    // Pausing a stopped source does not make it play on UnPause.
    source.Pause();
    source.UnPause();
    EXPECT_FALSE(source.isPlaying());
}

TEST(AudioSource, VolumeAndResamplingAndStereo) {
    Rig rig;
    AudioSource a(rig.mixer), b(rig.mixer);
    // 24 kHz stereo clip: left 0.4, right -0.2; played at half volume → every output frame.
    std::vector<float> d;
    for (int i = 0; i < 2400; ++i) { d.push_back(0.4f); d.push_back(-0.2f); }
    a.SetClip(std::make_shared<AudioClip>("st", 24000, 2, d));
    a.SetVolume(0.5f);
    a.Play();
    b.SetClip(Constant(0.1f, 48000));
    b.Play();
    // Left is 0.4 * 0.5 + 0.1 = 0.3 and right is -0.2 * 0.5 + 0.1 = 0. The mono clip is added to
    // both channels at full level.
    const auto& out = rig.device.Pull(4000);  // 4000 output frames = 2000 clip frames
    EXPECT_NEAR(out[0], 0.2f + 0.1f, 1e-6);
    EXPECT_NEAR(out[1], -0.1f + 0.1f, 1e-6);
    // Time is measured in seconds of the clip at its own rate, so half as many clip frames still
    // give the same 0.083 s as the output.
    EXPECT_NEAR(a.time(), 2000.0 / 24000, 1e-6);
    EXPECT_TRUE(a.isPlaying());
    rig.device.Pull(1000);
    EXPECT_FALSE(a.isPlaying()) << "2400 frames at 24 kHz last 4800 output frames";
}

TEST(AudioSource, ManySourcesClipAtFullScale) {
    Rig rig;
    std::vector<std::unique_ptr<AudioSource>> sources;
    for (int i = 0; i < 8; ++i) {
        sources.push_back(std::make_unique<AudioSource>(rig.mixer));
        sources.back()->SetClip(Constant(0.3f, 480));
        sources.back()->Play();
    }
    // Eight voices at 0.3 add up to 2.4, which the mixer must limit to exactly 1.
    const auto& out = rig.device.Pull(100);
    EXPECT_EQ(out[0], 1.0f);
    // Only 100 of each clip's 480 frames have been played, so the silence below comes from
    // removing the voices and not from the clips ending.
    sources.clear();  // removing voices while queued commands are in flight
    EXPECT_EQ(rig.device.Pull(100)[0], 0.0f);
}

TEST(AudioSource, NullDevicePullsInStepWithTheLoop) {
    App app;
    auto mixer = AudioMixer::Create();
    // Given the app, the device pulls from the mixer as the app advances, so this test never calls
    // Pull. One second in 60 steps should render 48000 frames, give or take one for rounding.
    NullAudioDevice device(mixer, &app);
    device.SetCapture(true);
    AudioSource source(mixer);
    // Two seconds of sound, so the clip is still playing when the last captured sample is checked.
    source.SetClip(Constant(0.25f, 48000 * 2));
    source.Play();
    app.SetTimeScale(0);  // sound goes on in real time while the game is paused
    app.Advance(1.0, 1.0 / 60);
    EXPECT_NEAR(static_cast<double>(mixer->FramesRendered()), 48000.0, 1.0);
    EXPECT_NEAR(source.time(), 1.0, 1.0 / 48000 + 1e-9);
    ASSERT_FALSE(device.Captured().empty());
    EXPECT_NEAR(device.Captured().back(), 0.25f, 1e-6);
}

TEST(AudioSource, CommandsBeyondTheQueueKeepTheirOrder) {
    Rig rig;
    AudioSource source(rig.mixer);
    // A clip of constant 1.0 makes the output equal to the volume.
    source.SetClip(Constant(1.0f, 48000));
    source.Play();
    // Far more commands than the queue holds before the renderer runs once.
    for (int i = 0; i < 5000; ++i) source.SetVolume(static_cast<float>(i % 100) / 100.0f);
    source.SetVolume(0.37f);
    // The loop ends on 0.99, so losing the last command, or applying it before an older one, would
    // give a value other than 0.37. The second change checks that the queue still works after the
    // overflow.
    EXPECT_NEAR(rig.device.Pull(10)[0], 0.37f, 1e-6);
    source.SetVolume(0.5f);
    EXPECT_NEAR(rig.device.Pull(10)[0], 0.5f, 1e-6);
}

TEST(AudioSource, SdlDeviceRendersOnItsOwnThread) {
    App app;
    auto mixer = AudioMixer::Create();
    SdlAudioDevice device(mixer, &app);  // SDL_AUDIODRIVER=dummy under CTest
    if (!device.Ok()) GTEST_SKIP() << "no SDL audio driver: " << device.Error();
    AudioSource source(mixer);
    source.SetClip(Constant(0.1f, 48000 * 10));
    source.Play();
    // The device runs against the real clock, so the wait is capped at 5 s. The clip lasts 10 s
    // and can't end within the wait, which keeps the isPlaying check below valid.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (source.time() < 0.05 && std::chrono::steady_clock::now() < until) {
        app.Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(source.time(), 0.05) << "the device's thread pulls from the mixer by itself";
    EXPECT_TRUE(source.isPlaying());
}

// ---------------------------------------------------------------- spectrum

TEST(AudioSpectrum, SinePeaksInItsBand) {
    struct Case { double hz; int rate; size_t bands; };
    // Clips at 44100 and 22050 Hz also go through resampling, which must leave the pitch where it
    // was.
    for (Case c : {Case{1000, 48000, 1024}, Case{1000, 44100, 1024}, Case{1000, 22050, 64}, Case{5000, 48000, 256}}) {
        Rig rig;
        AudioSource source(rig.mixer);
        source.SetClip(Sine(c.hz, c.rate, 1.0));
        source.SetLoop(true);
        source.Play();
        rig.device.Pull(20000);
        std::vector<float> bands(c.bands);
        source.GetSpectrumData(bands, 0, FFTWindow::BlackmanHarris);
        size_t peak = static_cast<size_t>(std::max_element(bands.begin(), bands.end()) - bands.begin());
        // Bands divide the range from 0 to half the output rate evenly. With 1024 bands each is
        // 23.4375 Hz wide, so 1000 Hz lies at 42.67 and the peak belongs in band 43.
        const double width = AudioMixer::kSampleRate / (2.0 * c.bands);
        EXPECT_EQ(peak, static_cast<size_t>(std::lround(c.hz / width))) << c.hz << " Hz at " << c.rate;
        // Amplitude 0.8 with the window's mean 0.35875: about 0.29 spread over the peak's bins.
        EXPECT_GT(bands[peak], 0.15f);
        EXPECT_LT(bands[peak], 0.3f);
        float far = 0;
        // Leaves out four bands on either side of the peak, the width of the window's main lobe.
        // The test adds to k instead of subtracting from peak because both are unsigned: with 64
        // bands the peak is band 3, and 3 - 4 would wrap round.
        for (size_t k = 0; k < c.bands; ++k)
            if (k + 4 < peak || k > peak + 4) far = std::max(far, bands[k]);
        EXPECT_LT(far, bands[peak] * 1e-3f) << "Blackman-Harris side lobes are far below the peak";
    }
}

TEST(AudioSpectrum, SilentWhenStoppedAndRejectsBadSizes) {
    Rig rig;
    AudioSource source(rig.mixer);
    source.SetClip(Sine(1000, 48000, 0.5));
    source.SetLoop(true);
    source.Play();
    rig.device.Pull(4800);
    std::vector<float> bands(64);
    source.GetSpectrumData(bands, 0, FFTWindow::BlackmanHarris);
    EXPECT_GT(*std::max_element(bands.begin(), bands.end()), 0.1f);
    source.Stop();
    source.GetSpectrumData(bands, 0, FFTWindow::BlackmanHarris);
    EXPECT_EQ(*std::max_element(bands.begin(), bands.end()), 0.0f);
    // The source plays again, so the zeros expected below come from rejecting the size and not
    // from silence.
    source.Play();
    rig.device.Pull(4800);
    // None, too few, not a power of two, and too many. The buffer starts at 1 to show that a
    // rejected call clears it. For size 0 that check holds trivially and only the logged error
    // counts.
    for (size_t bad : {0u, 32u, 100u, 16384u}) {
        // A fresh capture for each size, so a message from an earlier round can't satisfy the
        // check.
        LogCapture log;
        std::vector<float> b(bad, 1.0f);
        source.GetSpectrumData(b, 0, FFTWindow::BlackmanHarris);
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](float f) { return f == 0.0f; })) << bad;
        EXPECT_TRUE(log.Contains(LogLevel::Error, std::to_string(bad) + " bands")) << bad;
    }
}

TEST(AudioSpectrum, RectangularWindowReadsOneForAFullScaleSineOnABin) {
    const size_t bands = 256;
    std::vector<float> in(bands * 2), out(bands);
    // Exactly 10 periods fit in the 512 input samples, so the sine falls on bin 10 and the
    // rectangular window leaks nothing into bin 11.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 10 * i / in.size()));
    ComputeSpectrum(in, out, FFTWindow::Rectangular);
    EXPECT_NEAR(out[10], 1.0f, 1e-4);
    EXPECT_NEAR(out[11], 0.0f, 1e-4);
    ComputeSpectrum(in, out, FFTWindow::BlackmanHarris);
    // The window scales the peak by its mean, which for Blackman-Harris is its constant term
    // 0.35875.
    EXPECT_NEAR(out[10], 0.35875f, 1e-3);
}

}  // namespace
}  // namespace engine
