/*
 * Works out the data folder afresh on each call, from the override if one is set, else from the
 * environment and the app folder name. One mutex guards both strings; DataPath takes no lock
 * itself because DataDir does, and the mutex is not recursive.
 */
#include "engine/base/DataDir.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace engine {
namespace {
std::mutex g_mutex;
std::string g_override;
std::string g_appFolder = "tunequiz";
}  // namespace

std::string DataDir() {
    std::lock_guard lock(g_mutex);
    if (!g_override.empty()) return g_override;
    namespace fs = std::filesystem;
    // XDG: a relative $XDG_DATA_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return (fs::path(xdg) / g_appFolder).string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".local" / "share" / g_appFolder).string();
    return (fs::current_path() / g_appFolder).string();
}

void SetDataDir(const std::string& path) {
    std::lock_guard lock(g_mutex);
    g_override = path;
}

void SetAppFolderName(const std::string& name) {
    std::lock_guard lock(g_mutex);
    // An empty name is ignored, so the path cannot collapse to the shared parent folder.
    if (!name.empty()) g_appFolder = name;
}

std::string DataPath(const std::string& fileName) { return (std::filesystem::path(DataDir()) / fileName).string(); }

}  // namespace engine
