/*
 * Fills the static channel id and ad unit ids from a JSON file, then lets the environment replace
 * the channel id. The values belong to the class, so one successful Load serves all readers, and
 * code that reads them earlier sees the initial values. Reset puts those initial values back.
 */
#include "game/net/Channel.h"

#include "engine/base/Log.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string Channel::ChannelID = "001";
std::string Channel::FeedUnitId;
std::string Channel::SplashUnitId;
std::string Channel::InterstitialUnitId;
std::string Channel::RewardUnitId;
std::string Channel::BannerUnitId;
std::string Channel::FullUnitId;

bool Channel::Load(const std::string& path, std::string* error) {
    std::string file = path.empty() ? std::string(TQ_CONTENT_DIR) + "/Channel.json" : path;
    // The environment directory replaces just the default location; a path given by the caller
    // wins over both.
    if (path.empty())
        if (const char* dir = std::getenv("TQ_CONTENT"); dir && *dir) file = std::string(dir) + "/Channel.json";
    std::ifstream in(file);
    std::string why;
    if (!in) why = "cannot open " + file;
    else {
        std::stringstream ss;
        ss << in.rdbuf();
        // With exceptions switched off, broken JSON comes back as a discarded value. A value of
        // the wrong type still throws in get, which is why the reads sit in a try block.
        auto j = nlohmann::json::parse(ss.str(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) why = file + " is not a JSON object";
        else {
            try {
                auto read = [&](const char* key, std::string& out) {
                    if (j.contains(key)) out = j.at(key).get<std::string>();
                };
                read("ChannelID", ChannelID);
                read("FeedUnitId", FeedUnitId);
                read("SplashUnitId", SplashUnitId);
                read("InterstitialUnitId", InterstitialUnitId);
                read("RewardUnitId", RewardUnitId);
                read("BannerUnitId", BannerUnitId);
                read("FullUnitId", FullUnitId);
            } catch (const std::exception& e) {
                why = file + ": " + e.what();
            }
        }
    }
    // Applied after the file and also when reading it failed, so the override holds either way.
    if (const char* v = std::getenv("TQ_CHANNEL"); v && *v) ChannelID = v;
    if (!why.empty()) {
        engine::log::Error("Channel settings: {}", why);
        if (error) *error = why;
        return false;
    }
    return true;
}

void Channel::Reset() {
    ChannelID = "001";
    FeedUnitId = SplashUnitId = InterstitialUnitId = RewardUnitId = BannerUnitId = FullUnitId = "";
}
