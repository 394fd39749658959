// The trips the bot takes between levels, in the order it asks them.
#include "game/bot/BotTrip.h"

std::vector<std::unique_ptr<BotTrip>> MakeTrips(const QuizBot::Options& options) {
    std::vector<std::unique_ptr<BotTrip>> trips;
    (void)options;
    return trips;
}
