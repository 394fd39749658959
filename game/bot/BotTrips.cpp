// The trips the bot takes between levels, in the order it asks them.
#include "game/bot/BotTrip.h"

std::unique_ptr<BotTrip> MakeMyTabTrip();  // QuizBotWallet.cpp

std::vector<std::unique_ptr<BotTrip>> MakeTrips(const QuizBot::Options& options) {
    std::vector<std::unique_ptr<BotTrip>> trips;
    (void)options;
    trips.push_back(MakeMyTabTrip());
    return trips;
}
