#pragma once
// The song catalogue and the level table ("music.json") made from it.
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct Song {
    std::string key;    // file stem of the built MP3
    std::string title;  // Chinese title, the answer text
};

class Catalogue {
public:
    // Reads [{"key": ..., "title": ...}, ...]; returns an error text on failure.
    static std::optional<std::string> Load(const std::string& path, Catalogue* out);
    static Catalogue FromSongs(std::vector<Song> songs);

    const std::vector<Song>& Songs() const { return songs_; }

    // One record per level: "id", "answer" (1..3) and the titles "1", "2", "3"; the right title
    // and two others, the right one's position varying. Deterministic for a catalogue.
    const nlohmann::json& MusicJson() const { return music_; }

    // The song behind a level file name (id followed by the right title, without ".mp3").
    const Song* SongForFile(const std::string& stem) const;

private:
    void Build();

    std::vector<Song> songs_;
    nlohmann::json music_ = nlohmann::json::array();
    std::map<std::string, std::size_t> byFile_;
};

}  // namespace server
