#pragma once
// The distribution channel of this build and the ad unit ids, from content/Channel.json
// (TQ_CHANNEL overrides the channel id).
#include <string>

class Channel {
public:
    static std::string ChannelID;
    static std::string FeedUnitId;
    static std::string SplashUnitId;
    static std::string InterstitialUnitId;
    static std::string RewardUnitId;
    static std::string BannerUnitId;
    static std::string FullUnitId;

    // Reads the shipped file (or `path`); false with the reason when it is missing or malformed,
    // leaving the current values.
    static bool Load(const std::string& path = {}, std::string* error = nullptr);
    static void Reset();
};
