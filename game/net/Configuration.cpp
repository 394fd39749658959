/*
 * Keeps one deployment record for the process and layers its values: built-in defaults first, then
 * the JSON file, then the environment variables. Instance builds the record on first use, LoadFrom
 * builds a fresh one and swaps it in, UseServer edits the live one, and Reset drops it so that the
 * next Instance call reads everything again. A reference taken from Instance dangles after a Reset
 * or a successful LoadFrom.
 */
#include "game/net/Configuration.h"

#include "engine/base/Log.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// The static sits inside a function so that it is constructed on the first call, whatever the
// order in which other files' statics start up.
std::unique_ptr<Configuration>& Slot() {
    static std::unique_ptr<Configuration> instance;
    return instance;
}

std::string TrimSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

void ApplyEnvironment(Configuration& c) {
    if (const char* v = std::getenv("TQ_SERVER"); v && *v) {
        std::string base = TrimSlash(v);
        c.LocalServerAddr = c.TestServerAddr = c.FormalServerAddr = base;
        c.ResServerAddr = base + "/game-music";
        c.SongServerAddr = c.InfoServerAddr = c.ReportServerAddr = c.WebSiteAddr = base;
    }
    if (const char* v = std::getenv("TQ_NEED_LOG"); v && *v) c.NeedLog = std::string(v) != "0";
    // Unlike the two above, an empty variable counts here: it clears a prefix that came from the
    // file.
    if (const char* v = std::getenv("TQ_DEVICE_HEAD")) c.deviceHead = v;
}

// Writes straight into the record while reading, and a key that is absent keeps the value already
// there.
bool Parse(const std::string& text, Configuration& c, std::string& error) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return false;
    }
    try {
        auto str = [&](const char* key, std::string& out) {
            if (j.contains(key)) out = TrimSlash(j.at(key).get<std::string>());
        };
        str("LocalServerAddr", c.LocalServerAddr);
        str("TestServerAddr", c.TestServerAddr);
        str("FormalServerAddr", c.FormalServerAddr);
        str("ResServerAddr", c.ResServerAddr);
        str("SongServerAddr", c.SongServerAddr);
        str("InfoServerAddr", c.InfoServerAddr);
        str("ReportServerAddr", c.ReportServerAddr);
        str("WebSiteAddr", c.WebSiteAddr);
        // The number is cast without a range check; ServerAddr sends anything other than Local and
        // Test to the formal address.
        if (j.contains("Server")) c.Server = static_cast<IP>(j.at("Server").get<int32_t>());
        if (j.contains("NeedLog")) c.NeedLog = j.at("NeedLog").get<bool>();
        if (j.contains("CheckUpdata")) c.CheckUpdata = j.at("CheckUpdata").get<bool>();
        if (j.contains("deviceHead")) c.deviceHead = j.at("deviceHead").get<std::string>();
        auto limit = [&](const char* key, uint64_t& out) {
            if (!j.contains(key)) return;
            const auto& v = j.at(key);
            // Zero, negative, fractional and quoted values are refused here; the exception ends up
            // in the handler below as the error text.
            if (!v.is_number_unsigned() || v.get<uint64_t>() == 0)
                throw std::runtime_error(std::string(key) + " must be a positive number of bytes");
            out = v.get<uint64_t>();
        };
        limit("MaxSongBytes", c.MaxSongBytes);
        limit("MaxJsonBytes", c.MaxJsonBytes);
        limit("MaxImageBytes", c.MaxImageBytes);
        if (j.contains("Mens")) c.Mens = j.at("Mens").get<std::vector<std::string>>();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace

Configuration& Configuration::Instance() {
    auto& slot = Slot();
    if (!slot) {
        slot = std::make_unique<Configuration>();
        std::string path = std::string(TQ_CONTENT_DIR) + "/Configuration.json";
        if (const char* dir = std::getenv("TQ_CONTENT"); dir && *dir) path = std::string(dir) + "/Configuration.json";
        std::ifstream in(path);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            std::string error;
            if (!Parse(ss.str(), *slot, error)) engine::log::Error("Configuration {} could not be read: {}", path, error);
        } else {
            engine::log::Warning("Configuration {} not found; using the built-in defaults", path);
        }
        // Runs whether or not the file was found or understood, so the environment also overrides
        // the plain defaults.
        ApplyEnvironment(*slot);
    }
    return *slot;
}

bool Configuration::LoadFrom(const std::string& path, std::string* error) {
    std::ifstream in(path);
    std::string why;
    // Parsing goes into a separate record, so a failed load leaves the current one untouched.
    auto record = std::make_unique<Configuration>();
    if (!in) why = "cannot open " + path;
    else {
        std::stringstream ss;
        ss << in.rdbuf();
        if (!Parse(ss.str(), *record, why)) why = path + ": " + why;
    }
    if (!why.empty()) {
        if (error) *error = why;
        engine::log::Error("Configuration {}", why);
        return false;
    }
    ApplyEnvironment(*record);
    Slot() = std::move(record);
    return true;
}

void Configuration::UseServer(const std::string& base) {
    Configuration& c = Instance();
    std::string b = TrimSlash(base);
    // All three game addresses change together, so ServerAddr returns the new base whichever
    // server is selected.
    c.LocalServerAddr = c.TestServerAddr = c.FormalServerAddr = b;
    c.ResServerAddr = b + "/game-music";
    c.SongServerAddr = c.InfoServerAddr = c.ReportServerAddr = c.WebSiteAddr = b;
}

void Configuration::Reset() { Slot().reset(); }

std::string Configuration::ServerAddr() const {
    if (Server == IP::Test) return TestServerAddr;
    if (Server == IP::Local) return LocalServerAddr;
    return FormalServerAddr;
}

std::string Configuration::GetARole(int32_t index) const {
    if (Mens.empty()) return {};
    if (index < 0) index = 0;
    if (static_cast<size_t>(index) >= Mens.size()) {
        // With 5 models, index 7 becomes 2. Negative indexes were already raised to 0, so the
        // remainder can't be negative.
        int32_t replaced = index % static_cast<int32_t>(Mens.size());
        engine::log::Info("请求的下标不存在:{} 已自动替换为存在的下标:{}", index, replaced);
        index = replaced;
    }
    return Mens[static_cast<size_t>(index)];
}
