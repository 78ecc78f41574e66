/*
 * Takes the program from its arguments to its exit code. Main parses the options and answers help
 * and version itself; Run then sets up the log, content root, preferences, engine, window and
 * services in that order, starts a scene or calls the installed game starter, and steps the engine
 * until something ends the loop. Exit code 2 marks a request that cannot be met as given, 1 a
 * failure during setup. Preferences and the engine are locals of Run that are also published as
 * current.
 */
#include "platform/app/Application.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/ads/AdsService.h"
#include "platform/app/AppPaths.h"
#include "platform/app/SystemServices.h"
#include "platform/app/Window.h"
#include "platform/content/ContentPaths.h"
#include "platform/core/Log.h"
#include "platform/prefs/Preferences.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace {
using Clock = std::chrono::steady_clock;

// A function-local static is built on first use, so a static initialiser in another source file
// can set the starter whatever the initialisation order.
Application::GameStarter& Starter() {
    static Application::GameStarter starter;  // set once at static initialisation, before any engine runs
    return starter;
}

// An empty result means no log file, which Run accepts without a message.
std::string DefaultLogPath() {
    std::string dir = AppPaths::StateDir();
    if (!AppPaths::EnsureDir(dir)) return {};
    return dir + "/shatterbox.log";
}

// Accepts a scene name or a build index, with an empty string meaning index 0. Returns an exit
// code: 0 when loaded, 1 when loading fails, 2 for an unknown scene.
int StartScene(Engine& engine, const std::string& scene) {
    SceneManager& sm = engine.Scenes();
    if (!sm.LoadBuildList()) return 1;
    int index = 0;
    if (!scene.empty()) {
        // Names are tried first, so a scene called "3" wins over the scene at index 3.
        index = sm.IndexFromName(scene);
        if (index < 0) {
            char* end = nullptr;
            long v = std::strtol(scene.c_str(), &end, 10);
            // The whole text must be a number within the list: "3x" stops at the x and is refused,
            // and so is 5 when there are five scenes.
            if (end && *end == '\0' && v >= 0 && v < sm.sceneCountInBuildSettings()) index = static_cast<int>(v);
        }
        if (index < 0) {
            std::fprintf(stderr, "shatterbox: no scene '%s' in the build list\n", scene.c_str());
            return 2;
        }
    }
    if (!sm.LoadSceneNow(index)) return 1;
    return 0;
}
}  // namespace

void Application::SetGameStarter(GameStarter starter) { Starter() = std::move(starter); }

int Application::Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    AppOptions options;
    std::string error;
    if (CommandLine::Parse(args, options, error) == ParseStatus::Error) {
        std::fprintf(stderr, "shatterbox: %s\nTry 'shatterbox --help' for the list of options.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(CommandLine::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("Shatterbox %s\n", SystemServices::Version().c_str());
        return 0;
    }
    return Run(options, argc > 0 ? argv[0] : "shatterbox");
}

int Application::Run(const AppOptions& options, const std::string& executablePath) {
    std::string logPath = options.logPath.empty() ? DefaultLogPath() : options.logPath;
    // A log that cannot be opened is not fatal; a missing content folder below is.
    if (!logPath.empty() && !Log::OpenFile(logPath))
        std::fprintf(stderr, "shatterbox: cannot write the log file %s; logging to the terminal only\n",
                     logPath.c_str());
    Log::Info("Shatterbox " + SystemServices::Version() + " starting");

    std::string content = options.contentDir.empty() ? ContentPaths::FindDefault(executablePath) : options.contentDir;
    if (content.empty()) {
        std::fprintf(stderr, "shatterbox: content folder not found next to the executable; use --content DIR\n");
        return 1;
    }
    ContentPaths::SetRoot(content);

    if (options.screenshotEvery && !AppPaths::EnsureDir(options.screenshotDir)) {
        std::fprintf(stderr, "shatterbox: cannot create the screenshot folder %s\n", options.screenshotDir.c_str());
        return 1;
    }
    if (options.screenshotEvery && options.headless)
        Log::Warning("--screenshot-every writes nothing without a window (--headless)");

    // Declared before the engine and so destroyed after it. The current pointer refers to this
    // local, which is why the returns further down clear it first.
    Preferences prefs;
    std::string prefsPath = options.prefsPath;
    if (prefsPath.empty()) prefsPath = Preferences::DefaultPath();
    prefs.Open(prefsPath);
    Preferences::SetCurrent(&prefs);

    Engine engine;
    Engine::SetCurrent(&engine);
    engine.SetDevelopment(options.dev);
    engine.SetHeadless(options.headless);

    Window* window = nullptr;
    if (!options.headless) {
        std::string error;
        // A screenshot run on a machine without a display renders off-screen instead of failing.
        auto w = Window::Create(engine, "Shatterbox", error, !options.screenshotPath.empty(), options.gles,
                                options.windowWidth, options.windowHeight);
        if (!w) {
            Log::Error(error);
            Preferences::SetCurrent(nullptr);
            return 1;
        }
        // The raw pointer is taken before the move, which empties `w`. From here the engine owns
        // the window, and the loop only borrows it.
        window = w.get();
        engine.AddService(std::move(w));
    }

    // A demo measures the game and a tour drives it, neither with an advertisement over it.
    AdsService::SetEnabled(options.ShowsAds());
    engine.InstallServices();
    int startCode = 0;
    // The starter branch loads the build list itself, because StartScene, which otherwise does so,
    // is not called.
    if (options.HasGameOptions()) {
        if (!Starter()) {
            std::fprintf(stderr, "shatterbox: this build cannot start games from the command line\n");
            startCode = 2;
        } else if (!engine.Scenes().LoadBuildList()) {
            startCode = 1;
        } else {
            startCode = Starter()(engine, options);
        }
    } else {
        startCode = StartScene(engine, options.scene);
    }
    if (startCode != 0) {
        Preferences::SetCurrent(nullptr);
        return startCode;
    }

    // The steady clock ignores changes to the system time, so `dt` cannot go negative. `last`
    // begins at the same moment, which keeps the first step short.
    const auto start = Clock::now();
    auto last = start;
    long long frames = 0;
    int shots = 0;
    auto nextShot = start;
    // A frame drawn while a scene was still to come (the map of --map switches in at the end of the first frame)
    // shows nothing of it: a picture waits for a frame of the scene that is up.
    long long scenesLoaded = 0;
    // The callback writes to a local by reference, so it is removed after the loop, while that
    // local still exists.
    const uint64_t loadWatch = engine.Scenes().sceneLoaded.Add([&scenesLoaded](Scene&) { ++scenesLoaded; });
    while (!SystemServices::QuitRequested()) {
        if (window && !window->PumpEvents()) break;
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        const long long loadsBefore = scenesLoaded;
        const bool loadWasPending = engine.Scenes().IsLoadPending();
        engine.Step(dt);
        ++frames;
        // Three cases rule a frame out: a load was waiting before the step, one finished during
        // it, or one was requested in it and is still waiting.
        const bool sceneShown = !loadWasPending && loadsBefore == scenesLoaded && !engine.Scenes().IsLoadPending();
        if (options.screenshotEvery && !options.headless && sceneShown && Clock::now() >= nextShot) {
            char name[32];
            // The leading slash joins the name to the folder; numbering starts at shot-000.
            std::snprintf(name, sizeof name, "/shot-%03d.png", shots++);
            Screenshot::Save(options.screenshotDir + name);
            // Counts from the previous due time rather than from now, so lateness does not add up:
            // at a 2 s interval the due times stay 0, 2, 4 even if a shot lands at 2.03.
            nextShot += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*options.screenshotEvery));
        }
        // Both limits are tested after the step, so a limit of one frame still runs that frame.
        if (options.frames && frames >= *options.frames) break;
        if (options.seconds && std::chrono::duration<double>(Clock::now() - start).count() >= *options.seconds) break;
        // Keep to the frame-rate target even where vertical sync does not block (virtual displays,
        // headless servers): a spinning main loop would only burn the battery. Counted runs go flat out.
        if (!options.frames && !(options.demo && !options.headless)) {
            // The wait runs from the frame's start, so work counts towards it: at 60 a frame has
            // about 16.7 ms, and one that took 10 ms sleeps about 6.7. A frame already over its
            // time does not sleep.
            int target = SystemServices::targetFrameRate > 0 ? SystemServices::targetFrameRate : 60;
            std::this_thread::sleep_until(now + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(1.0 / target)));
        }
    }
    engine.Scenes().sceneLoaded.Remove(loadWatch);
    // Taken after the last step, while the engine and its window still exist.
    if (!options.screenshotPath.empty()) Screenshot::Save(options.screenshotPath);
    Log::Info("Shatterbox quitting after " + std::to_string(frames) + " frames");
    int code = SystemServices::ExitCode();
    Preferences::SetCurrent(nullptr);
    return code;
}
