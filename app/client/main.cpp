// tunequiz: the game client. Wires the engine's services, the native stand-ins and the main scene.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/base/App.h"
#include "engine/base/DataDir.h"
#include "engine/base/FrameReport.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Random.h"
#include "engine/base/Timer.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Selectable.h"
#include "engine/native/Browser.h"
#include "engine/native/AdSdk.h"
#include "engine/native/Bridge.h"
#include "engine/native/StandIns.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/ads/AdOverlayView.h"
#include "game/ads/AdToast.h"
#include "game/core/AppMgr.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/GameRegistration.h"
#include "game/core/Utils.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/rewards/AgreementPage.h"
#include "game/rewards/FloatPage.h"
#include "game/bot/QuizBot.h"
#include "game/ui/Bindings.h"
#include "game/ui/MainThreadDispatcher.h"
#if __has_include("game/audio/AudioRegistration.h")
#include "game/audio/AudioRegistration.h"
#define TQ_HAVE_AUDIO_REGISTRATION 1
#endif

#include <CLI/CLI.hpp>
#include <malloc.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    bool headless = false;
    std::string server, keys, dataDir, screenshots, logLevel = "info";
    bool fresh = false;
    double quitAfter = 0;
    int autoplay = 0;
    uint64_t botSeed = 1;
    bool botGames = false;
    bool botRefuseAgreement = false;
    bool adDebug = false;
    bool quitOnReady = false;
};

// Mask of the levels at or above the named one.
int MaskFor(const std::string& level) {
    static const std::map<std::string, int> masks = {
        {"debug", 15}, {"info", 15}, {"warning", 14}, {"error", 12}, {"exception", 8}};
    auto it = masks.find(level);
    return it == masks.end() ? 15 : it->second;
}

// The names of the active elements of the first two levels of every top element: the pages
// that are showing. A change of this text is a page change.
std::string ShownPages(const engine::gui::GuiSystem& gui) {
    std::string text;
    for (engine::Element* root : gui.Roots()) {
        if (!root->ActiveInHierarchy()) continue;
        text += root->Name() + "{";
        for (engine::Element* child : root->Children())
            if (child->ActiveSelf()) {
                text += child->Name() + "[";
                for (engine::Element* grandchild : child->Children())
                    if (grandchild->ActiveSelf()) text += grandchild->Name() + ",";
                text += "]";
            }
        text += "}";
    }
    return text;
}

// Wires the window's focus events to the application manager (SDL calls it from the main
// thread while the loop polls events).
engine::native::ads::AdSdk* gAds = nullptr;

int OnSdlEvent(void*, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 0;
    bool gained = event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
    bool lost = event->window.event == SDL_WINDOWEVENT_FOCUS_LOST;
    if (!gained && !lost) return 0;
    if (auto* app = AppMgr::Instance()) app->OnApplicationFocus(gained);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Blocks of 256 KB and more (pictures, textures, songs) get pages of their own that go back
    // to the system when freed; glibc would otherwise raise this bar after the first big free and
    // keep every freed picture's pages, so each short-lived one raised the peak for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    CLI::App cli{"乐听猜歌 (TuneQuiz): the game client"};
    cli.name("tunequiz");
    Options o;
    std::error_code ec;
    cli.add_flag("--headless", o.headless, "Offscreen renderer and a null audio device (no window)");
    cli.add_option("--server", o.server, "Base address of the game, resource and song server (http://HOST:PORT)");
    cli.add_option("--keys", o.keys, "Keys file {\"httpKey\", \"AESKey\"} shared with the server");
    cli.add_option("--data-dir", o.dataDir, "Folder of the settings store, device id, log and analytics file");
    cli.add_flag("--fresh", o.fresh, "Empty the data folder first (a new device)");
    cli.add_option("--quit-after", o.quitAfter, "Quit after this many seconds of game time")->check(CLI::NonNegativeNumber);
    cli.add_option("--screenshots", o.screenshots, "Folder for a PNG at each page change and once a second");
    cli.add_option("--log-level", o.logLevel, "debug, info, warning, error or exception")
        ->check(CLI::IsMember({"debug", "info", "warning", "error", "exception"}));
    cli.add_option("--autoplay", o.autoplay, "Let the bot play N levels")->check(CLI::NonNegativeNumber);
    auto* botSeed = cli.add_option("--bot-seed", o.botSeed,
                                   "Seed of the bot's pauses and wrong picks, and of the game's own draws (lottery picks, card icons, multipliers)");
    cli.add_flag("--bot-games", o.botGames, "With --autoplay: the bot also plays the mini-games between levels");
    cli.add_flag("--bot-refuse-agreement", o.botRefuseAgreement,
                 "With --autoplay: the bot refuses the privacy agreement of a first launch, and the game quits");
    cli.add_flag("--ad-debug", o.adDebug, "Show the ad SDK's debug toasts in the game");
    cli.add_flag("--quit-on-ready", o.quitOnReady, "Print \"tunequiz: ready\" and quit once the start-up is over (start-up timing)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "tunequiz: %s\nRun 'tunequiz --help' for the options.\n", e.what());
        return 2;
    }
    // Settings that name files: say at once what is wrong instead of failing later.
    if (const char* content = std::getenv("TQ_CONTENT"); content && *content) {
        if (!fs::is_directory(content, ec)) {
            std::fprintf(stderr, "tunequiz: TQ_CONTENT=%s is not a folder (unset it to use the shipped content)\n", content);
            return 2;
        }
        engine::SceneFiles::SetContentRoot(content);
    }
    if (const char* font = std::getenv("TQ_FONT"); font && *font && !fs::is_regular_file(font, ec))
        std::fprintf(stderr, "tunequiz: TQ_FONT=%s is not a font file; using the font found through fontconfig\n", font);
    if (!o.keys.empty() && !fs::is_regular_file(o.keys, ec)) {
        std::fprintf(stderr, "tunequiz: the keys file %s does not exist (--keys names the server's keys.json)\n",
                     o.keys.c_str());
        return 2;
    }

    // ---- data folder and log
    if (!o.dataDir.empty()) engine::SetDataDir(o.dataDir);
    const std::string dataDir = engine::DataDir();
    if (o.fresh) {
        for (const auto& entry : fs::directory_iterator(dataDir, ec)) fs::remove_all(entry.path(), ec);
    }
    fs::create_directories(dataDir, ec);
    engine::Logger::SetMask(MaskFor(o.logLevel));
    GameMgr::LogMask = MaskFor(o.logLevel);
    engine::Logger::OpenFileInDataDir("tunequiz.log");
    engine::log::Info("tunequiz: data folder {}{}", dataDir, o.fresh ? " (emptied: a new device)" : "");

    // ---- deployment settings
    if (!o.server.empty()) Configuration::UseServer(o.server);
    HttpHandler::Reset();
    std::string error;
    if (!o.keys.empty() && !HttpHandler::LoadKeys(o.keys, &error)) {
        std::fprintf(stderr, "tunequiz: %s\n", error.c_str());
        return 2;
    }
    if (!Channel::Load({}, &error)) engine::log::Warning("Channel.json: {} (built-in channel values kept)", error);
    AdToast::SetShowSwitch(o.adDebug);

    engine::App app;

    // Work that needs neither the window nor the scene runs beside the graphics' start: the
    // settings store opens, the device's identifier is read (or made on a first launch) and the
    // main scene's files are read and parsed.
    std::jthread early([] {
        engine::Settings();
        Utils::DeviceIdentifier();
        engine::SceneFiles::Prefetch("Main");
    });

    // ---- graphics: a window, or offscreen without one
    engine::gfx::GraphicsOptions go;
    go.offscreen = o.headless;
    go.window.title = "乐听猜歌";
    go.spriteFolder = engine::SceneFiles::ContentRoot() + "/sprites";
    engine::gfx::SpriteLibrary::SetKeepPictures(false);  // one library: its textures are enough
    auto graphics = engine::gfx::Graphics::Create(go, &error);
    if (!graphics && !o.headless) {
        std::fprintf(stderr, "tunequiz: no window (%s); running headless\n", error.c_str());
        o.headless = true;
        go.offscreen = true;
        graphics = engine::gfx::Graphics::Create(go, &error);
    }
    if (!graphics) {
        std::fprintf(stderr, "tunequiz: %s\n", error.c_str());
        return 1;
    }
    early.join();

    // ---- audio, network, the native side and its stand-ins
    auto mixer = engine::AudioMixer::Create();
    auto audio = engine::OpenAudioDevice(mixer, &app, o.headless);
    engine::net::HttpClient http(app, HttpHandler::ClientOptions());
    engine::native::Bridge bridge(app);
    engine::native::ads::AdSdk::Settings adSettings;
    adSettings.autoCloseFinishedVideos = o.headless;
    engine::native::ads::AdSdk ads(adSettings);
    // The stand-in's WeChat account is the device's: every --fresh device binds its own.
    engine::native::LoginStandIn wx(bridge,
                                    {SDKMgr::ReceiverName, SDKMgr::LoginCallbackName, "", 1.0, 1, Utils::DeviceIdentifier()});
    wx.Register(SDKMgr::WXClass);
    engine::native::AnalyticsStandIn umeng({"", "analytics.jsonl", "UMengInit", "UpdateEvent", {}});
    umeng.Register(bridge, SDKMgr::UMengClass);
    ads.Register(bridge, SDKMgr::AdApplicationClass);
    ads.AttachView(app, std::make_shared<AdOverlayPainter>(*graphics));
    gAds = &ads;

    // ---- the scene and its toolkit
    engine::SceneRoot scenes(app);
    engine::gui::GuiSystem gui(app, graphics->renderer.get());
    gui.SetPollSdlEvents(!o.headless);
    // A full-screen ad hides the game: its pages are not drawn under it.
    gui.SetScreenCovered([] { return gAds && gAds->Overlay().CoversScreen(); });
    // Headless, the policy links are only logged: no browser starts.
    if (o.headless) engine::native::SetUrlOpener(std::make_shared<engine::native::RecordingUrlOpener>());
    // While an ad covers the screen it takes every press (in its own top-left, y-down canvas
    // coordinates); the game's UI gets none of them.
    gui.SetSdlEventFilter([&gui](const SDL_Event& ev) {
        const bool pointer = ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP || ev.type == SDL_MOUSEMOTION ||
                             ev.type == SDL_MOUSEWHEEL || ev.type == SDL_FINGERDOWN || ev.type == SDL_FINGERUP ||
                             ev.type == SDL_FINGERMOTION;
        if (!pointer || !gAds || !gAds->Overlay().Showing()) return false;
        if (ev.type == SDL_MOUSEBUTTONUP) {
            engine::Vector2 p = gui.Scaler().ScreenToCanvas({static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
            gAds->PressAt({p.x, gui.Scaler().ReferenceSize().y - p.y});
        }
        return true;
    });
    UIBinding::RegisterBindingComponents();
    RegisterGameComponents();
    // Bindings update their elements on the main thread: this thread, pumped by the loop.
    UIBinding::MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
#ifdef TQ_HAVE_AUDIO_REGISTRATION
    RegisterAudioComponents();
#endif
    if (!o.headless) {
        SDL_AddEventWatch(OnSdlEvent, nullptr);
        AppMgr::KeyHeld = [](char key) {
            const Uint8* state = SDL_GetKeyboardState(nullptr);
            return state && state[SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(key))] != 0;
        };
    }
    // Bindings apply their updates through the main-thread dispatcher: its pump runs every frame.
    UIBinding::MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
    if (std::string err = scenes.LoadSceneImmediate("Main"); !err.empty()) {
        std::fprintf(stderr, "tunequiz: %s\n", err.c_str());
        return 1;
    }

    // A seeded run draws the same picks, icon layouts and multipliers each time.
    if (botSeed->count() > 0 || o.autoplay > 0) engine::SharedRandom().Seed(o.botSeed);
    std::unique_ptr<QuizBot> bot;
    if (o.autoplay > 0) {
        bot = std::make_unique<QuizBot>(app, gui, QuizBot::Options{.levels = o.autoplay, .seed = o.botSeed, .games = o.botGames,
                                                                   .refuseAgreement = o.botRefuseAgreement});
        bot->Start();
    }
    if (o.quitAfter > 0) engine::After(o.quitAfter, [&app] { app.Quit(0); });
    engine::ListenerHandle readyListener;
    if (o.quitOnReady)
        readyListener = engine::Bus().AddListener(Constant::MSG_DataInitOver, [&app] {
            std::printf("tunequiz: ready\n");
            std::fflush(stdout);
            app.Quit(0);
        });

    // --log-level debug also logs every frame over the budget, with the pages it showed.
    engine::FrameReport frameReport(
        app,
        [&] {
            const engine::gfx::FrameStats& st = graphics->renderer->Stats();
            return fmt::format("[{} draws, {} stretched, {} copies made, {} from the cache, {} fills] {}", st.drawCalls, st.stretched,
                               st.cacheMisses, st.cachedCopies, st.fills, ShownPages(gui));
        },
        o.logLevel == "debug");

    // ---- screenshots: after each drawn frame whose pages differ from the last picture's, and
    // once a second of game time
    int shotHook = 0;
    if (!o.screenshots.empty()) {
        fs::create_directories(o.screenshots, ec);
        struct Shots {
            std::string lastPages;
            double lastTime = -1;
            int count = 0;
        };
        auto shots = std::make_shared<Shots>();
        shotHook = app.AddHook(
            engine::Phase::Render,
            [&, shots] {
                std::string pages = ShownPages(gui);
                double now = app.GetTime().time;
                bool changed = pages != shots->lastPages;
                if (!changed && shots->lastTime >= 0 && now - shots->lastTime < 1.0) return;
                char name[64];
                std::snprintf(name, sizeof name, "%04d_%07.2fs%s.png", shots->count++, now, changed ? "_page" : "");
                std::string why;
                bool saved = false;
                frameReport.Exclude([&] { saved = graphics->renderer->SavePNG((fs::path(o.screenshots) / name).string(), &why); });
                if (!saved) engine::log::Warning("screenshot {}: {}", name, why);
                shots->lastPages = pages;
                shots->lastTime = now;
            },
            1000);  // after the toolkit has drawn the frame
        engine::log::Info("tunequiz: screenshots go to {}", o.screenshots);
    }

    int code = app.Run(60.0);
    frameReport.LogSummary();
    if (shotHook) app.RemoveHook(shotHook);
    if (bot) bot->Stop();
    if (readyListener) engine::Bus().RemoveListener(readyListener);
    if (!o.headless) SDL_DelEventWatch(OnSdlEvent, nullptr);
    AppMgr::KeyHeld = nullptr;
    scenes.UnloadActiveScene();
    UIBinding::MainThreadDispatchHelper::Shutdown();
    ads.DetachView();
    gAds = nullptr;
    engine::log::Info("tunequiz: exit {}", code);
    return code;
}
