#include "engine/gfx/Sprite.h"
#include "engine/gfx/SpriteParts.h"

#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_set>

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace engine::gfx {
namespace {

using json = nlohmann::json;

SpriteLibrary* g_activeSprites = nullptr;

// Drawn sprite files of this process, by font and file text (pixels only, no textures).
std::mutex g_cacheMutex;
std::map<std::string, std::shared_ptr<const std::vector<Sprite>>> g_cache;

std::shared_ptr<const std::vector<Sprite>> CachedSprites(const std::string& key) {
    std::lock_guard lock(g_cacheMutex);
    auto it = g_cache.find(key);
    return it == g_cache.end() ? nullptr : it->second;
}

void StoreSprites(const std::string& key, std::vector<Sprite> sprites) {
    std::lock_guard lock(g_cacheMutex);
    g_cache[key] = std::make_shared<const std::vector<Sprite>>(std::move(sprites));
}

}  // namespace

// ---------------------------------------------------------------- library

SpriteLibrary::SpriteLibrary(Renderer* renderer, FontLibrary* fonts) : renderer_(renderer), fonts_(fonts) {}

SpriteLibrary::~SpriteLibrary() {
    StopDrawingAhead();
    if (g_activeSprites == this) g_activeSprites = nullptr;
}

SpriteLibrary* SpriteLibrary::Active() { return g_activeSprites; }

// The background threads' queue: sprites asked for soon first (newest first), then the rest in
// name order.
struct SpriteLibrary::Ahead {
    struct Job {
        std::shared_ptr<SpriteSource> source;
        int width, height;
    };
    std::mutex mutex;
    std::deque<Job> soon;
    std::vector<Job> jobs;
    size_t next = 0;
    size_t budget = 0;  // packed bytes the rest may still take
    std::unordered_set<const SpriteSource*> theirs;
    std::unique_ptr<FontLibrary> fonts;  // the threads' own, for glyph layers (null: those wait)
    std::mutex fontsMutex;               // one thread at a time draws with it
    bool stop = false;

    bool Take(Job& job) {
        std::lock_guard lock(mutex);
        if (stop) return false;
        if (!soon.empty()) {
            job = std::move(soon.front());
            soon.pop_front();
            return true;
        }
        if (next >= jobs.size() || budget == 0) {  // the rest is drawn on first use
            next = jobs.size();
            return false;
        }
        job = jobs[next++];
        return true;
    }
    void Spent(size_t bytes) {
        std::lock_guard lock(mutex);
        budget -= std::min(budget, bytes);
    }
};

namespace {

// Processors this process may run on (hardware_concurrency counts the machine's, not those a
// CPU mask leaves).
unsigned UsableCores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// The drawing threads give way to the frame: on a machine of two cores they would otherwise take
// turns with the main thread and stretch the frames that start-up and new pages draw.
void LowerThisThreadsPriority() {
#ifdef __linux__
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
#endif
}

}  // namespace

void SpriteLibrary::DrawAheadInBackground(size_t aheadBytes) {
    StopDrawingAhead();
    auto ahead = std::make_shared<Ahead>();
    bool anyGlyphs = false;
    for (const auto& [name, s] : sprites_) {
        if (!s->pending) continue;
        anyGlyphs = anyGlyphs || s->pending->glyphs;
        ahead->jobs.push_back({s->pending, s->width, s->height});
        ahead->theirs.insert(s->pending.get());
    }
    if (ahead->jobs.empty()) return;
    // SDL_ttf's fonts are not shared between threads: the drawing threads open the same face
    // for themselves (here, on this thread, as FreeType wants faces made).
    if (anyGlyphs && fonts_) ahead->fonts = fonts_->OpenAgain();
    ahead->budget = aheadBytes;
    ahead_ = ahead;
    const unsigned cores = UsableCores();
    size_t threads = std::min<size_t>({ahead->jobs.size(), 4, cores > 1 ? cores - 1 : 1});
    for (size_t t = 0; t < threads; ++t)
        aheadThreads_.emplace_back([ahead] {
            LowerThisThreadsPriority();
            Ahead::Job job;
            while (ahead->Take(job))
                ahead->Spent(DrawSourceAhead(*job.source, job.width, job.height, ahead->fonts.get(), ahead->fontsMutex));
        });
}

void SpriteLibrary::DrawSoon(const Sprite& sprite) {
    if (!ahead_ || !sprite.pending || sprite.texture || !sprite.pixels.Empty()) return;
    std::lock_guard lock(ahead_->mutex);
    if (ahead_->stop || ahead_->next >= ahead_->jobs.size() || !ahead_->theirs.count(sprite.pending.get())) return;
    // Newest first: what a scene enables last lies on top (a page that opens, the loading screen
    // over the page it hides), and the frame draws the rest from the bottom up meanwhile.
    ahead_->soon.push_front({sprite.pending, sprite.width, sprite.height});
}

void SpriteLibrary::WaitDrawnAhead() {
    for (auto& t : aheadThreads_) t.join();
    aheadThreads_.clear();
}

void SpriteLibrary::StopDrawingAhead() {
    if (ahead_) {
        std::lock_guard lock(ahead_->mutex);
        ahead_->stop = true;
    }
    for (auto& t : aheadThreads_) t.join();
    aheadThreads_.clear();
    // The threads' fonts close here, on the thread that opened them.
    ahead_.reset();
}

void SpriteLibrary::ClearCache() {
    std::lock_guard lock(g_cacheMutex);
    g_cache.clear();
}
void SpriteLibrary::SetActive(SpriteLibrary* library) { g_activeSprites = library; }

namespace {

bool ReadText(const std::string& path, std::string& text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot read the file";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

}  // namespace

// The files are read and checked side by side (the two bitmap-font and mini-game files alone take
// most of the time), then added in name order, stopping at the first bad one.
bool SpriteLibrary::LoadFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        if (error) *error = "sprite folder " + folder + " does not exist";
        return false;
    }
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    struct File {
        bool read = false;
        std::string error;
        Parsed parsed;
    };
    std::vector<File> results(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < files.size();) {
            std::string text;
            if (!(results[i].read = ReadText(files[i], text, &results[i].error))) continue;
            results[i].parsed = Parse(text, files[i]);
        }
    };
    const unsigned cores = UsableCores();
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min<size_t>({files.size(), cores, 4}); ++t) helpers.emplace_back(work);
    work();
    for (auto& t : helpers) t.join();
    for (File& f : results) {
        if (!f.read) {
            if (error) *error = f.error;
            return false;
        }
        if (!Add(std::move(f.parsed), error)) return false;
    }
    return true;
}

bool SpriteLibrary::LoadFile(const std::string& path, std::string* error) {
    std::string text;
    return ReadText(path, text, error) && LoadText(text, path, error);
}

bool SpriteLibrary::LoadText(std::string_view text, const std::string& source, std::string* error) {
    return Add(Parse(text, source), error);
}

SpriteLibrary::Parsed SpriteLibrary::Parse(std::string_view text, const std::string& source) const {
    Parsed out;
    out.source = source;
    auto fail = [&](const std::string& m) {
        out.error = m;
        out.sprites.clear();
        return std::move(out);
    };
    // The same file drawn with the same font gives the same pixels: keep them for the process,
    // so every further library (tests, tools, previews) loads without drawing again.
    std::string cacheKey = (fonts_ ? fonts_->Face().path + "#" + std::to_string(fonts_->Face().index) : std::string("-")) + "\n";
    if (KeepsPictures()) cacheKey += text;
    std::vector<std::unique_ptr<Sprite>>& loaded = out.sprites;
    if (auto cached = KeepsPictures() ? CachedSprites(cacheKey) : nullptr) {
        for (const Sprite& c : *cached) {
            loaded.push_back(std::make_unique<Sprite>(c));
            // A picture not drawn yet is drawn with this library's font: the library that
            // cached it may be gone with its own.
            Sprite& s = *loaded.back();
            if (!s.pending) continue;
            std::lock_guard lock(s.pending->mutex);
            if (s.pending->drawn || s.pending->fonts == fonts_) continue;
            auto own = std::make_shared<SpriteSource>();
            own->description = s.pending->description;
            own->glyphs = s.pending->glyphs;
            own->fonts = fonts_;
            own->label = s.pending->label;
            s.pending = std::move(own);
        }
    } else {
        json doc;
        try {
            doc = json::parse(text);
        } catch (const json::parse_error& e) {
            return fail(source + ": malformed JSON: " + e.what());
        }
        if (!doc.is_object() || !doc.contains("sprites") || !doc["sprites"].is_array())
            return fail(source + ": expected an object with a \"sprites\" list");
        int index = 0;
        for (const json& sj : doc["sprites"]) {
            ++index;
            auto sprite = std::make_unique<Sprite>();
            std::string e;
            std::string label = sj.is_object() && sj.contains("name") && sj["name"].is_string()
                                    ? "sprite \"" + sj["name"].get<std::string>() + "\""
                                    : "sprite #" + std::to_string(index);
            if (!BuildSprite(sj, fonts_, *sprite, e, false)) return fail(source + ": " + label + ": " + e);
            sprite->pending = std::make_shared<SpriteSource>();
            sprite->pending->description = sj.dump();  // a tenth of the parsed tree's size
            for (const json& layer : sj["layers"])
                sprite->pending->glyphs = sprite->pending->glyphs || (layer.is_object() && layer.value("shape", "") == "glyph");
            sprite->pending->fonts = fonts_;
            sprite->pending->label = source + ": " + label;
            for (const auto& other : loaded)
                if (other->name == sprite->name) return fail(source + ": " + label + ": the name is used twice in this file");
            loaded.push_back(std::move(sprite));
        }
        if (KeepsPictures()) {  // nobody would load the file again otherwise
            std::vector<Sprite> copy;
            for (const auto& l : loaded) copy.push_back(*l);
            StoreSprites(cacheKey, std::move(copy));
        }
    }
    return out;
}

bool SpriteLibrary::Add(Parsed parsed, std::string* error) {
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        log::Error("sprites: {}", m);
        return false;
    };
    if (!parsed.error.empty()) return fail(parsed.error);
    std::vector<std::unique_ptr<Sprite>>& loaded = parsed.sprites;
    const std::string& source = parsed.source;
    for (auto& sprite : loaded) {
        if (auto it = sprites_.find(sprite->name); it != sprites_.end())
            return fail(source + ": sprite \"" + sprite->name + "\": the name is already used in " + it->second->file);
        sprite->file = source;
    }
    for (auto& s : loaded) s->renderer = renderer_;
    for (auto& s : loaded) {
        std::string name = s->name;
        sprites_.emplace(std::move(name), std::move(s));
    }
    return true;
}

const Sprite* SpriteLibrary::Find(std::string_view name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : it->second.get();
}

const Sprite* SpriteLibrary::Require(std::string_view name, std::string* error) const {
    const Sprite* s = Find(name);
    if (!s && error) *error = "unknown sprite \"" + std::string(name) + "\"";
    return s;
}

std::vector<std::string> SpriteLibrary::Names() const {
    std::vector<std::string> names;
    for (const auto& [n, s] : sprites_) names.push_back(n);
    return names;
}

Bitmap SpriteLibrary::ContactSheet(int columns, int cell, Color background) const {
    columns = std::max(1, columns);
    int count = static_cast<int>(sprites_.size());
    int rows = std::max(1, (count + columns - 1) / columns);
    Bitmap sheet(columns * cell, rows * cell);
    uint32_t bg = background.ToRGBA32();
    uint32_t bg2 = Color::Lerp(background, Color::White(), 0.06f).ToRGBA32();
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) sheet.Set(x, y, ((x / cell + y / cell) % 2) ? bg2 : bg);
    int i = 0;
    for (const auto& [name, s] : sprites_) {
        int cx = (i % columns) * cell, cy = (i / columns) * cell;
        ++i;
        // Scale down to fit, never up.
        float scale = std::min(1.0f, static_cast<float>(cell - 8) / static_cast<float>(std::max(s->width, s->height)));
        int w = std::max(1, static_cast<int>(s->width * scale)), h = std::max(1, static_cast<int>(s->height * scale));
        int ox = cx + (cell - w) / 2, oy = cy + (cell - h) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Color src = s->Pixels().ColorAt(static_cast<int>(x / scale), static_cast<int>(y / scale));
                Color dst = sheet.ColorAt(ox + x, oy + y);
                Color o = Color::Lerp(dst, {src.r, src.g, src.b, 1}, src.a);
                o.a = 1;
                sheet.Set(ox + x, oy + y, o.ToRGBA32());
            }
    }
    return sheet;
}

}  // namespace engine::gfx
