#pragma once
// A trip away from the quiz between two levels: the bot presses a tab or a button of the quiz
// page, plays what opens there the way a player would, and comes back to the quiz. Each kind of
// trip lives in its own file and is listed in MakeTrips (BotTrips.cpp).
//
// The bot asks every trip once after each passed level (and once before the first level), in
// the order of the list, when the quiz is on screen with nothing over it; a trip that is due runs
// until it reports that the quiz is back. While it runs the bot's own rows still come first: the
// ad overlay, the message dialog, the start-up pop-ups and the result-side pages (the reward
// popup of a doubled claim is pressed by the same row as after a level).
#include "game/bot/QuizBot.h"

#include <memory>
#include <string>
#include <vector>

class BotTrip {
public:
    virtual ~BotTrip() = default;
    // For the log: "task tab", "my tab", "lottery", …
    virtual std::string Name() const = 0;
    // Whether to set out now; `bot.Passed()` levels are behind. May draw from `bot.Rand()`.
    virtual bool Due(QuizBot& bot) = 0;
    // One frame of the trip. Returns false once it is over and the quiz is on screen again. A
    // trip that cannot go on calls `bot.Fail(…)` (and returns false).
    virtual bool Step(QuizBot& bot, double now) = 0;
};

std::vector<std::unique_ptr<BotTrip>> MakeTrips(const QuizBot::Options& options);
