#pragma once
// Persisted settings: integers and texts by key, kept in an SQLite file.
//
//   engine::Settings().SetInt("Volume", 3);                 // kept when the call returns
//   int v = engine::Settings().GetInt("Volume", 5);         // 5 when never written
//
// A key holds one value, an integer or a text: reading it as the other kind gives the default.
// The file is opened in WAL mode with normal syncs (a write survives the program's crash, and
// the file is never corrupted; a crash of the system may lose the last writes); every write is
// its own transaction. A file that cannot be opened or read as a store is moved aside (to
// "<file>.broken-N") with a logged warning, and a fresh store starts there; if even that fails the
// store lives in memory for this run (logged as an error), so the program keeps working.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace engine {

class SettingsStore {
public:
    explicit SettingsStore(std::string path);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
    void SetInt(std::string_view key, int32_t value);
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    const std::string& Path() const { return path_; }
    // False when the store fell back to memory.
    bool OnDisk() const { return onDisk_; }

private:
    struct Statements;
    bool Open(const std::string& file);
    void Close();
    void MoveAside();

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> st_;
    bool onDisk_ = false;
    mutable std::mutex mutex_;
};

// The program's store, at SettingsPath(); opened on first use.
SettingsStore& Settings();
// Where Settings() keeps its file: DataPath("settings.db") unless set. Setting it closes the
// open store; the next Settings() call opens the new file.
std::string SettingsPath();
void SetSettingsPath(const std::string& path);
void CloseSettings();

}  // namespace engine
