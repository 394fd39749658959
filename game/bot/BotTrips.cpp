// The trips the bot takes between levels, in the order it asks them.
#include "game/bot/BotTrip.h"

std::unique_ptr<BotTrip> MakeTaskTabTrip(const QuizBot::Options& options);

std::vector<std::unique_ptr<BotTrip>> MakeTrips(const QuizBot::Options& options) {
    std::vector<std::unique_ptr<BotTrip>> trips;
    trips.push_back(MakeTaskTabTrip(options));
    return trips;
}
