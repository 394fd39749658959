#pragma once
// The deployment record: which game server, logging, the device-code prefix and the player figures.
// Loaded once, on first use, from content/Configuration.json; environment variables override it
// (TQ_SERVER sets every base address at once, TQ_NEED_LOG, TQ_DEVICE_HEAD).
#include <cstdint>
#include <string>
#include <vector>

enum class IP : int32_t { Local = 0, Test = 1, Formal = 2 };

class Configuration {
public:
    std::string LocalServerAddr = "http://127.0.0.1:9220";
    std::string TestServerAddr = "http://127.0.0.1:9220";
    std::string FormalServerAddr = "https://127.0.0.1";
    IP Server = IP::Local;
    bool NeedLog = false;
    bool CheckUpdata = false;
    std::string deviceHead;
    std::vector<std::string> Mens;  // names of the player figure models

    // Addresses of the other remote services (the resource, song, configuration-info and report
    // servers), each a base address without a trailing slash.
    std::string ResServerAddr = "http://127.0.0.1:9220/game-music";
    std::string SongServerAddr = "http://127.0.0.1:9220";
    std::string InfoServerAddr = "http://127.0.0.1:9220";
    std::string ReportServerAddr = "http://127.0.0.1:9220";
    // The maker's web site: the privacy policy ("/policy.html") and the user agreement ("/service.html").
    std::string WebSiteAddr = "http://127.0.0.1:9220";

    // Longest reply bodies the client takes, in bytes; a longer reply is cut and treated like a
    // lost one (the retry dialog).
    uint64_t MaxSongBytes = 20u << 20;
    uint64_t MaxJsonBytes = 2u << 20;
    uint64_t MaxImageBytes = 4u << 20;

    static Configuration& Instance();
    // Loads the record from a file instead of the shipped one (before first use, or tests).
    static bool LoadFrom(const std::string& path, std::string* error = nullptr);
    // Points every remote service at one server base address ("http://127.0.0.1:9220").
    static void UseServer(const std::string& base);
    static void Reset();

    std::string ServerAddr() const;
    void SetNormalServer() { Server = IP::Formal; }
    void SetNormalDeviceHead() { deviceHead.clear(); }
    // The figure model for an index; out-of-range indexes wrap (logged).
    std::string GetARole(int32_t index) const;
};
