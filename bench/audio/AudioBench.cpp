// Audio speed: MP3 decoding against the mpg123 command-line decoder on the same 30-second file,
// the probe that opens a song kept encoded, a streamed song decoded while it plays, and the null
// device mixing eight sources.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioStream.h"
#include "tests/engine/audio/TestSignals.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

extern char** environ;

namespace {

struct Mp3File {
    std::vector<uint8_t> bytes;
    std::filesystem::path path;
    Mp3File() {
        bytes = tq_test::EncodeMp3(tq_test::MusicLike(44100, 30.0), 44100, 128);
        path = tq_test::TempFile("bench30s.mp3");
        tq_test::WriteFile(path, bytes);
    }
    ~Mp3File() { std::filesystem::remove_all(path.parent_path()); }
};

Mp3File& File() {
    static Mp3File f;
    return f;
}

// Decodes the file with `mpg123 -q -s FILE > /dev/null`; returns false when the tool fails.
bool RunMpg123(const std::filesystem::path& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string prog = "mpg123", q = "-q", s = "-s", f = file.string();
    char* argv[] = {prog.data(), q.data(), s.data(), f.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "mpg123", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Mp3Decode_Ours(benchmark::State& state) {
    auto& f = File();
    for (auto _ : state) {
        auto r = engine::DecodeMp3(f.bytes);
        if (!r) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.clip);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
    state.counters["audio_s_per_s"] = benchmark::Counter(30.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3Decode_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mp3Decode_Mpg123Tool(benchmark::State& state) {
    auto& f = File();
    for (auto _ : state)
        if (!RunMpg123(f.path)) state.SkipWithError("mpg123 failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
    state.counters["audio_s_per_s"] = benchmark::Counter(30.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3Decode_Mpg123Tool)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both decoders in turn in every iteration; "ours_over_tool" < 1 means ours is faster.
void BM_Mp3Decode_Ratio(benchmark::State& state) {
    auto& f = File();
    double ours = 0, tool = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = engine::DecodeMp3(f.bytes);
        benchmark::DoNotOptimize(r.clip);
        auto t1 = std::chrono::steady_clock::now();
        if (!RunMpg123(f.path)) state.SkipWithError("mpg123 failed");
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        tool += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["tool_ms"] = 1000 * tool / n;
    state.counters["ours_over_tool"] = tool > 0 ? ours / tool : 0;
}
BENCHMARK(BM_Mp3Decode_Ratio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// What the loader's worker spends before a song kept encoded counts as loaded (one decode pass
// that keeps nothing), and what the clip holds against the decoded clip.
void BM_Mp3Probe(benchmark::State& state) {
    auto& f = File();
    auto bytes = std::make_shared<const std::vector<uint8_t>>(f.bytes);
    engine::AudioClipPtr clip;
    for (auto _ : state) {
        auto r = engine::ProbeAudio(bytes, engine::AudioType::MPEG);
        if (!r) state.SkipWithError(r.error.c_str());
        clip = r.clip;
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(30.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (clip) {
        state.counters["held_MB"] = static_cast<double>(clip->MemoryBytes()) / 1e6;
        state.counters["decoded_MB"] =
            static_cast<double>(clip->samples() * clip->channels()) * sizeof(float) / 1e6;
    }
}
BENCHMARK(BM_Mp3Probe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 30-second song streamed through the mixer: the stream worker decodes while the null device
// pulls (waiting for it, so that every frame is decoded and mixed).
void BM_StreamedSongPlayback(benchmark::State& state) {
    auto& f = File();
    auto clip = engine::ProbeAudio(std::make_shared<const std::vector<uint8_t>>(f.bytes), engine::AudioType::MPEG).clip;
    auto mixer = engine::AudioMixer::Create();
    engine::NullAudioDevice device(mixer);
    device.SetAwaitStreams(5000);
    engine::AudioSource source(mixer);
    source.SetClip(clip);
    const int frames = 30 * engine::AudioMixer::kSampleRate;
    for (auto _ : state) {
        source.Play();
        for (int done = 0; done < frames; done += 4096) benchmark::DoNotOptimize(device.Pull(4096).data());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(30.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamedSongPlayback)->Unit(benchmark::kMillisecond)->UseRealTime();

// Eight looping sources (six 44.1 kHz clips that need resampling, two at the output rate) and
// one-shots on top, pulled in 1024-frame blocks.
void BM_NullDeviceMix8Sources(benchmark::State& state) {
    auto mixer = engine::AudioMixer::Create();
    engine::NullAudioDevice device(mixer);
    auto song = engine::DecodeMp3(tq_test::EncodeMp3(tq_test::MusicLike(44100, 3.0), 44100, 128));
    std::vector<float> tone(48000 * 2);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.1f * static_cast<float>((i / 2) % 100) / 100.0f;
    auto native = std::make_shared<const engine::AudioClip>("tone", 48000, 2, tone);
    std::vector<std::unique_ptr<engine::AudioSource>> sources;
    for (int i = 0; i < 8; ++i) {
        auto s = std::make_unique<engine::AudioSource>(mixer);
        s->SetClip(i < 6 ? song.clip : native);
        s->SetLoop(true);
        s->SetVolume(0.1f);
        s->Play();
        sources.push_back(std::move(s));
    }
    const int block = static_cast<int>(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) {
        if (frames % 48000 < block) sources[static_cast<size_t>(frames / 48000 % 8)]->PlayOneShot(song.clip, 0.2f);
        benchmark::DoNotOptimize(device.Pull(block).data());
        frames += block;
    }
    state.SetItemsProcessed(frames);
    // How many seconds of audio one second of mixing makes.
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(frames) / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NullDeviceMix8Sources)->Arg(1024)->Arg(256)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
