#pragma once
// The quiz bot: plays levels on the quiz screen through the player's own input path (the
// toolkit's pointer click on the element a player would press), like a player would.
//
// Once the answers show and the level's clip is loaded it waits a seeded 1–3 s, then taps the
// card showing the level record's right title; a seeded share of attempts picks a wrong card on
// purpose, some use the wrong-answer aid first, level 1 follows the tutorial finger. One table of
// screen → action handles what opens on the way (the message dialog, the add-lives tip, the ad
// overlay). One log line per attempt. It ends the run with exit code 0 after N passed levels and
// with a non-zero code, naming what is on screen, when nothing ends within 60 s, a right title
// is judged wrong or a level report is refused.
//
//   QuizBot bot(app, gui, {.levels = 5, .seed = 7});
//   bot.Start();          // hooks into the loop's update phase; app.Quit(code) when done
#include "engine/base/Random.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class App;
class Element;
namespace gui {
class GuiSystem;
}
}  // namespace engine

class MainPage;
class BotTrip;

class QuizBot {
public:
    struct Options {
        int levels = 1;          // passed levels to play
        uint64_t seed = 1;       // the bot's own random source
        float wrongShare = 0.2f; // attempts that pick wrong on purpose
        float aidShare = 0.25f;  // attempts that use the aid first
        double stallSeconds = 60;  // game time without an ended attempt before giving up
        double stuckSeconds = 30;  // game time a result-side page may stay unchanged
        bool quitApp = true;     // app.Quit(code) at the end (tests may only read the result)
        bool games = false;      // also play the mini-games between levels (--bot-games)
        bool trips = true;       // go to the tabs (and with games to the mini-games) between levels
        bool everyPath = false;  // each page takes its buttons in turn instead of by chance (tests that must see them all)
        int firstPath = 0;       // with everyPath: the turn each page starts at
        bool refuseAgreement = false;  // refuse the privacy agreement, which quits the game (--bot-refuse-agreement)
    };

    // One ended attempt, as logged.
    struct Attempt {
        int level = 0;
        bool pickedRight = true;  // what the bot meant to pick
        bool judgedRight = false; // what the game said
        int card = 0;
        std::string title;
        int64_t coins = 0;
        int lives = 0;
        int aidUses = 0;
        double seconds = 0;
    };

    static constexpr int kExitStalled = 3;
    static constexpr int kExitJudgedWrong = 4;
    static constexpr int kExitRefused = 5;
    static constexpr int kExitStuck = 6;

    QuizBot(engine::App& app, engine::gui::GuiSystem& gui, Options options);
    ~QuizBot();
    QuizBot(const QuizBot&) = delete;
    QuizBot& operator=(const QuizBot&) = delete;

    void Start();
    void Stop();

    bool Done() const { return done_; }
    // 0 after the levels were played; a kExit… code otherwise (-1 while running).
    int ExitCode() const { return exitCode_; }
    const std::string& Failure() const { return failure_; }
    int Passed() const { return passed_; }
    const std::vector<Attempt>& Attempts() const { return attempts_; }

    // What is on screen, for failure messages: "quiz page (answers shown, level 3)", "message
    // dialog: …", "add-lives tip", "ad overlay (RewardVideo)".
    static std::string DescribeScreen();

    // For the trips between levels (BotTrip.h).
    const Options& GetOptions() const { return options_; }
    engine::Random& Rand() { return random_; }
    engine::App& GetApp() { return app_; }
    // Taps an element through the pointer path; false (and a warning) when it cannot be tapped.
    bool Click(engine::Element* element, const std::string& what);
    // Something changed on screen: the stall timer starts again.
    void Progress(double now) { lastProgress_ = now; }
    // Ends the run with `code`, naming `why` and what is on screen.
    void Fail(int code, const std::string& why);

private:
    enum class Phase { Idle, Waiting, Picked };

    void Tick();
    bool HandlePopups(double now);
    // The level result, the red packet and the coin-reward page (QuizBotResults.cpp).
    bool HandleResultPages(double now);
    // The start-up pop-ups (novice red packets, sign-in, agreement); true while one is on screen.
    bool HandleRewardPages(double now);
    void PlayQuiz(MainPage& page, double now);
    void Pick(MainPage& page);
    void FinishAttempt(MainPage& page, bool judgedRight);
    // Starts the next trip due at this point of the run; true when one set out.
    bool SetOutOnTrip(double now);
    // One of the choices of a row: drawn by their shares, or in turn with everyPath.
    std::string Choose(const std::string& row, const std::vector<std::pair<std::string, float>>& choices);

    engine::App& app_;
    engine::gui::GuiSystem& gui_;
    Options options_;
    engine::Random random_;
    int hook_ = 0;

    Phase phase_ = Phase::Idle;
    double pickAt_ = 0;        // when the pending pick is due
    double lastProgress_ = 0;  // when an attempt last ended (or the bot started)
    double dialogSince_ = -1;  // when the message dialog appeared
    double offTabSince_ = -1;  // when another tab than the songs' was seen without a trip there
    std::string popup_;        // the start-up pop-up on screen and since when (or its last tap)
    double popupSince_ = 0;
    int linksTapped_ = 0;
    bool useAid_ = false;
    bool pickWrong_ = false;
    Attempt current_;
    double attemptStart_ = 0;
    double levelRoseAt_ = -1;  // when the level was seen passed, waiting for its result pages
    double repliesSince_ = -1;  // then when it began to wait for the replies still on their way
    int aidUses_ = 0;
    int refusedSeen_ = 0;
    int passed_ = 0;
    bool done_ = false;
    int exitCode_ = -1;
    std::string failure_;
    std::vector<Attempt> attempts_;
    std::string resultPage_;       // the result-side page being handled ("" when none)
    double resultPressAt_ = 0;     // when its next press is due
    double pageChangedAt_ = 0;     // when it last changed (appeared, or a video played over it)
    std::string resultChoice_;     // the button drawn for it
    std::vector<std::unique_ptr<BotTrip>> trips_;
    BotTrip* trip_ = nullptr;      // the trip under way
    size_t nextTrip_ = 0;          // the next trip to ask at this point of the run
    int tripsAskedAt_ = -1;        // the passed-level count they were asked at
    std::map<std::string, int> turns_;  // everyPath: the next choice of each row
};
