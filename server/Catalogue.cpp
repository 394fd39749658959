/*
 * Checks a song list and makes a fixed table of three-choice levels from it. Load validates the
 * JSON and passes the songs to FromSongs, whose Build fills both the level records and the index
 * that SongForFile searches. The index stores positions in the song list, so that list must not
 * change without another Build.
 */
#include "server/Catalogue.h"

#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace server {

// The catalogue in out is replaced only after the last check, so a failed load leaves it as it
// was.
std::optional<std::string> Catalogue::Load(const std::string& path, Catalogue* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read song catalogue " + path;
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<Song> songs;
    try {
        const auto j = nlohmann::json::parse(ss.str());
        if (!j.is_array()) return "song catalogue " + path + " is not a JSON array";
        std::set<std::string> keys, titles;
        for (const auto& e : j) {
            Song s{e.at("key").get<std::string>(), e.at("title").get<std::string>()};
            if (s.key.empty() || s.title.empty()) return "song catalogue " + path + " has an empty key or title";
            if (s.key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
                return "song catalogue " + path + ": key \"" + s.key + "\" must be lowercase letters, digits, '-' or '_'";
            // Titles must be unique as well, because a level shows three of them and only one may
            // be the answer.
            if (!keys.insert(s.key).second || !titles.insert(s.title).second)
                return "song catalogue " + path + " repeats a key or a title";
            songs.push_back(std::move(s));
        }
    } catch (const std::exception& e) {
        return "song catalogue " + path + " is malformed: " + e.what();
    }
    if (songs.size() < 3) return "song catalogue " + path + " needs at least 3 songs";
    *out = FromSongs(std::move(songs));
    return std::nullopt;
}

Catalogue Catalogue::FromSongs(std::vector<Song> songs) {
    Catalogue c;
    c.songs_ = std::move(songs);
    c.Build();
    return c;
}

void Catalogue::Build() {
    music_ = nlohmann::json::array();
    byFile_.clear();
    const std::size_t n = songs_.size();
    // FromSongs does not check the count. With two songs the search for a second wrong answer
    // below would never end.
    if (n < 3) return;
    // Three rounds through the catalogue, each in its own order with its own wrong answers.
    std::mt19937 rng(20261222u);
    // The generator's sequence is fixed by the C++ standard, while the standard distributions may
    // differ between libraries. Adding or moving a pick changes the levels made after it.
    auto pick = [&](std::size_t bound) { return static_cast<std::size_t>(rng() % bound); };
    int id = 1;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        // A shuffle, so each song is the right answer exactly once per round.
        for (std::size_t i = n - 1; i > 0; --i) std::swap(order[i], order[pick(i + 1)]);
        for (std::size_t right : order) {
            std::size_t a = pick(n), b = pick(n);
            while (a == right) a = pick(n);
            while (b == right || b == a) b = pick(n);
            const int answer = static_cast<int>(pick(3)) + 1;
            std::vector<std::size_t> slots;
            // w counts the wrong slots filled so far: answer 2 gives a, right, b.
            for (int k = 1, w = 0; k <= 3; ++k) slots.push_back(k == answer ? right : (w++ == 0 ? a : b));
            nlohmann::json rec;
            rec["id"] = id;
            rec["answer"] = answer;
            for (int k = 0; k < 3; ++k) rec[std::to_string(k + 1)] = songs_[slots[k]].title;
            // Ids run on through the rounds, so 10 songs give levels 1 to 30 and each song has
            // three file names.
            byFile_[std::to_string(id) + songs_[right].title] = right;
            music_.push_back(std::move(rec));
            ++id;
        }
    }
}

// The pointer leads into this catalogue's own list and must not outlive it.
const Song* Catalogue::SongForFile(const std::string& stem) const {
    auto it = byFile_.find(stem);
    return it == byFile_.end() ? nullptr : &songs_[it->second];
}

}  // namespace server
