// Start-up speed, in hide mode against a local server with the player's consent already given
// (the first song's fixed 3-second wait before playing is not part of it):
// - BM_StartupFromExec: a real tunequiz-server process, and for each run a new client process
//   (exec of the real binary, a fresh data folder, nothing cached) timed from before its exec to
//   its "tunequiz: ready" line (printed at MSG_DataInitOver with --quit-on-ready);
// - BM_SongPhaseFrames: the start-up stepped inside this process: the median, 99th percentile and
//   longest frame, and the longest while the first song downloads and decodes; the longest first
//   frame (the scene's first draw) and the longest of the others apart.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/base/App.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/native/AdSdk.h"
#include "engine/native/Bridge.h"
#include "engine/native/StandIns.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/audio/RequestMusic.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/GameRegistration.h"
#include "game/core/UserInfo.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/ui/Bindings.h"
#include "server/Server.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The floating-point duration keeps the fraction: 1,500 microseconds become 1.5, not 1.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Owns a temporary folder and a server running in this process; the client folders of
// BM_SongPhaseFrames are placed in the same folder and go with it.
struct LocalServer {
    std::string dir;
    std::unique_ptr<server::Server> server;
    LocalServer() {
        char tmpl[] = "/tmp/tq-bench-startup-XXXXXX";
        // mkdtemp writes the generated name over the X's, so `tmpl` has to be a writable array and
        // not a pointer to a literal.
        dir = ::mkdtemp(tmpl);
        server::ServerSettings s;
        // Port 0 lets the system pick a free port; the client's address is built later from
        // Port().
        s.port = 0;
        s.dataDir = dir + "/server";
        s.hideMode = true;
        server = std::make_unique<server::Server>(s);
        if (auto err = server->Start()) {
            std::fprintf(stderr, "bench_startup: %s\n", err->c_str());
            std::exit(1);
        }
    }
    ~LocalServer() {
        // The server stops before its data folder is deleted. The error_code form of remove_all
        // reports a failed delete without throwing out of the destructor.
        server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A child process with its standard output (and error) on a pipe.
struct Child {
    // -1 in `pid` or `out` means there is nothing to wait for or close. `seen` keeps all output
    // read so far, for searching and for error messages.
    pid_t pid = -1;
    int out = -1;
    std::string seen;

    // After the fork the child points its output at the pipe and becomes the program in args[0];
    // the parent keeps only the reading end.
    Child(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> argv;
            // execv wants non-const pointers and a null at the end. The pointers refer to the
            // strings in `args`, which stay alive until the call.
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            // Reached only if execv fails. _Exit leaves without running the exit handlers or
            // flushing the stdio buffers copied from the parent.
            std::_Exit(127);
        }
        ::close(fds[1]);
        // The parent has closed its writing end by now; if it kept it open, read would never
        // report the end of the output after the child has gone.
        out = fds[0];
    }
    // Reads until `text` appears in the output or the output ends; false at the end.
    bool WaitFor(const std::string& text) {
        char buf[4096];
        // The whole of `seen` is searched, so a text split over two reads is still found, such as
        // "tunequiz: re" followed by "ady", and one that arrived earlier returns at once.
        while (seen.find(text) == std::string::npos) {
            ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) return false;
            seen.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // The pipe is closed first, so a child still writing cannot block on a full pipe while waitpid
    // waits for it. The result is the exit code, or -1 when a signal ended the child; with no
    // child left, `status` stays 0 and so does the result.
    int Wait() {
        if (out >= 0) ::close(out);
        out = -1;
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Can be repeated: Wait sets `pid` back to -1, so the destructor sends no signal to a process
    // that was already waited for.
    void Stop() {
        if (pid > 0) ::kill(pid, SIGTERM);
        Wait();
    }
    ~Child() { Stop(); }
};

// One server process serves all the runs, while each run gets its own client process and folder.
// Only the span measured by hand below is reported.
void BM_StartupFromExec(benchmark::State& state) {
    // TQ_APP_DIR names another build's programs (figures of an earlier version side by side).
    const char* appDir = std::getenv("TQ_APP_DIR");
    // An unset or empty variable falls back to the macro of the same name, fixed when this program
    // was built.
    const std::string app = appDir && *appDir ? appDir : TQ_APP_DIR;
    char tmpl[] = "/tmp/tq-bench-exec-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    Child server({app + "/tunequiz-server", "--port", "0", "--data-dir", dir + "/server", "--keys", dir + "/server/keys.json",
                  "--hide-mode"});
    if (!server.WaitFor("listening on ")) {
        state.SkipWithError(("the server did not start: " + server.seen).c_str());
        return;
    }
    server.WaitFor("\n");
    // 13 is the length of "listening on ", so the address starts right after it and is then cut at
    // the first space or line end.
    std::string url = server.seen.substr(server.seen.find("listening on ") + 13);
    url = url.substr(0, url.find_first_of(" \n"));
    std::vector<double> times;
    int run = 0;
    for (auto _ : state) {
        const std::string data = dir + "/client-" + std::to_string(run++);
        std::filesystem::create_directories(data);
        {
            // The inner block closes the settings store before the client process opens the same
            // file.
            engine::SettingsStore settings(data + "/settings.db");  // the consent given before
            settings.SetInt("FirstOpen", 1);
        }
        const auto start = Clock::now();
        Child client({app + "/tunequiz", "--headless", "--server", url, "--keys", dir + "/server/keys.json", "--data-dir", data,
                      "--log-level", "warning", "--quit-on-ready", "--quit-after", "30"});
        bool ready = client.WaitFor("tunequiz: ready");
        // Read as soon as the line is seen, before Wait, so the client's shutdown is not counted.
        const double ms = Ms(Clock::now() - start);
        int code = client.Wait();
        // Both are required: the line alone could come from a client that failed while quitting.
        if (!ready || code != 0) {
            state.SkipWithError(("the client did not get ready: " + client.seen).c_str());
            break;
        }
        // The library expects seconds here, whatever unit the report uses.
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
    }
    server.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    // Nothing was measured if the first run failed, and the indexing below needs at least one
    // value.
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    // With ten runs 0.99 × 10 = 9.9 gives index 9, the last one, so this equals the longest; the
    // median takes index 5, the upper of the two middle values.
    state.counters["p99_ms"] = times[std::min(times.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(times.size())))];
    state.counters["longest_ms"] = times.back();
}
BENCHMARK(BM_StartupFromExec)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Every frame of the in-process start-up, for its median, 99th percentile and longest.
void BM_SongPhaseFrames(benchmark::State& state) {
    // Collected over all iterations, so the percentiles describe the frames of every run together
    // and not an average per run.
    std::vector<double> allFrames;
    ::setenv("TQ_NEED_LOG", "0", 1);  // the start-up applies the deployment's log switch
    engine::Logger::SetEnabled(false);
    LocalServer local;
    // The totals are divided by the number of runs at the end, while the worst values are maxima
    // over all runs.
    double worstFrameMs = 0, totalFrames = 0, totalSongFrames = 0, totalMs = 0;
    double firstFrameMs = 0, laterFrameMs = 0;  // the longest first frame; the longest of the others
    int run = 0;
    for (auto _ : state) {
        // A device that already gave its consent (no agreement step), fresh otherwise.
        std::string data = local.dir + "/client-" + std::to_string(run++);
        engine::SetDataDir(data);
        // The store left open by the previous run is closed after the folder changes, so the
        // consent is written to this run's folder.
        engine::CloseSettings();
        engine::Settings().SetInt("FirstOpen", 1);
        // These are static and would carry one run's player and configuration into the next, since
        // all runs share this process.
        UserInfo::Reset();
        ConfigInfo::Reset();
        Configuration::Reset();

        const auto start = Clock::now();
        Configuration::UseServer("http://127.0.0.1:" + std::to_string(local.server->Port()));
        HttpHandler::Reset();
        // The keys are assigned after Reset so that the clearing cannot undo them; they come from
        // the running server, so both sides use the same ones.
        HttpHandler::httpKey = local.server->ServerKeys().httpKey;
        HttpHandler::AESKey = local.server->ServerKeys().aesKey;
        double longestSongFrameMs = 0;
        int frames = 0, songFrames = 0;
        bool songInstalled = false;
        {
            // The app is declared first in this block and so destroyed last, after the objects
            // that were given a reference to it.
            engine::App app;
            engine::gfx::GraphicsOptions go;
            go.offscreen = true;
            go.spriteFolder = engine::SceneFiles::ContentRoot() + "/sprites";
            std::string error;
            auto graphics = engine::gfx::Graphics::Create(go, &error);
            if (!graphics) {
                state.SkipWithError(error.c_str());
                break;
            }
            auto mixer = engine::AudioMixer::Create();
            engine::NullAudioDevice audio(mixer, &app);
            engine::net::HttpClient http(app);
            engine::native::Bridge bridge(app);
            engine::native::ads::AdSdk::Settings adSettings;
            adSettings.manualClock = true;
            engine::native::ads::AdSdk ads(adSettings);
            engine::native::LoginStandIn wx(bridge, {SDKMgr::ReceiverName, SDKMgr::LoginCallbackName, "", 1.0, 1, ""});
            wx.Register(SDKMgr::WXClass);
            engine::native::AnalyticsStandIn umeng({"", "analytics.jsonl", "UMengInit", "UpdateEvent", {}});
            umeng.Register(bridge, SDKMgr::UMengClass);
            ads.Register(bridge, SDKMgr::AdApplicationClass);
            engine::SceneRoot scenes(app);
            engine::gui::GuiSystem gui(app, graphics->renderer.get());
            // Component types are registered before the scene is loaded, since the scene's objects
            // are built from them.
            UIBinding::RegisterBindingComponents();
            RegisterGameComponents();
            RegisterGameComponents();
            bool over = false;
            auto listener = engine::Bus().AddListener(Constant::MSG_DataInitOver, [&over] { over = true; });
            if (std::string err = scenes.LoadSceneImmediate("Main"); !err.empty()) {
                state.SkipWithError(err.c_str());
                break;
            }
            GameMgr* game = GameMgr::Instance();
            // Taken after the scene has loaded, so the loading time does not enter the first step
            // as one huge time difference.
            auto last = Clock::now();
            while (!over && Clock::now() - start < std::chrono::seconds(30)) {
                // This wait lies outside the timed part of the frame: it counts towards the
                // start-up time but not towards `frameMs`.
                http.WaitForActivity(1);
                auto now = Clock::now();
                double dt = std::chrono::duration<double>(now - last).count();
                last = now;
                auto before = Clock::now();
                // The game advances by the real time since the previous frame, with a floor of 0.1
                // ms so that the step is never zero.
                app.Step(std::max(dt, 1e-4));
                double frameMs = Ms(Clock::now() - before);
                if (frames == 0) firstFrameMs = std::max(firstFrameMs, frameMs);
                else laterFrameMs = std::max(laterFrameMs, frameMs);
                ++frames;
                allFrames.push_back(frameMs);
                // Frames from the routine's request of the first song up to the one that
                // installs it (download, decode on the worker, hand-over).
                auto* music = RequestMusic::Instance();
                // Checked after the step. The frame in which IsLoadDone turns true is still
                // counted, because `songInstalled` is set only afterwards; the following frames
                // are not.
                bool songPhase = game && game->loadStep == 2 && music && !songInstalled;
                if (songPhase) {
                    longestSongFrameMs = std::max(longestSongFrameMs, frameMs);
                    ++songFrames;
                    songInstalled = music->IsLoadDone;
                }
            }
            // The listener refers to `over`, which ends with this block, so it must be off the bus
            // by then.
            engine::Bus().RemoveListener(listener);
            if (!over) {
                state.SkipWithError("MSG_DataInitOver did not arrive within 30 s");
                break;
            }
            // Measured from before the graphics and the scene were created, and before the
            // unloading below.
            const double elapsed = Ms(Clock::now() - start);
            state.SetIterationTime(elapsed / 1000.0);
            totalMs += elapsed;
            totalFrames += frames;
            totalSongFrames += songFrames;
            worstFrameMs = std::max(worstFrameMs, longestSongFrameMs);
            // The scene is unloaded while the app, the GUI and the renderer still exist.
            scenes.UnloadActiveScene();
        }
        HttpHandler::Reset();
        engine::CloseSettings();
    }
    if (run > 0) {
        state.counters["in_process_startup_ms"] = totalMs / run;
        state.counters["frames"] = totalFrames / run;
        std::sort(allFrames.begin(), allFrames.end());
        if (!allFrames.empty()) {
            state.counters["frame_median_ms"] = allFrames[allFrames.size() / 2];
            // With 250 frames 0.99 × 250 = 247.5 gives index 247, which leaves two longer frames
            // above it.
            state.counters["frame_p99_ms"] =
                allFrames[std::min(allFrames.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(allFrames.size())))];
            state.counters["frame_longest_ms"] = allFrames.back();
        }
        state.counters["first_frame_ms"] = firstFrameMs;
        state.counters["longest_later_frame_ms"] = laterFrameMs;
        state.counters["song_frames"] = totalSongFrames / run;
        state.counters["longest_song_frame_ms"] = worstFrameMs;
    }
    // The data folder and the log switch belong to the whole process, so both are set again for
    // whatever runs next.
    engine::SetDataDir("");
    engine::Logger::SetEnabled(true);
}
BENCHMARK(BM_SongPhaseFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
