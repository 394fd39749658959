// The trips the bot takes between levels, in the order it asks them.
#include "game/bot/BotTrip.h"

std::unique_ptr<BotTrip> MakeTaskTabTrip(const QuizBot::Options& options);  // QuizBotTasks.cpp
std::unique_ptr<BotTrip> MakeCashMissionsAloneTrip();  // QuizBotTasks.cpp
std::unique_ptr<BotTrip> MakeMyTabTrip();  // QuizBotWallet.cpp
void AddGameTrips(std::vector<std::unique_ptr<BotTrip>>& trips);  // the mini-games (QuizBotGames.cpp)

std::vector<std::unique_ptr<BotTrip>> MakeTrips(const QuizBot::Options& options) {
    std::vector<std::unique_ptr<BotTrip>> trips;
    if (!options.trips) return trips;
    trips.push_back(MakeTaskTabTrip(options));
    trips.push_back(MakeMyTabTrip());
    trips.push_back(MakeCashMissionsAloneTrip());
    if (options.games) AddGameTrips(trips);
    return trips;
}
