#include "game/ads/AdOverlayView.h"

#include "engine/base/Log.h"
#include "engine/gfx/Graphics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sdk = engine::native::ads;
namespace gfx = engine::gfx;
using engine::Color;
using engine::Rect;
using engine::Vector2;
using json = nlohmann::json;

namespace {
constexpr float kCanvasW = 750, kCanvasH = 1334;

// A layer rectangle in sprite pixels.
json R(float x, float y, float w, float h) { return json::array({x, y, w, h}); }
json Linear(float angle, std::initializer_list<const char*> stops) {
    json s = json::array();
    for (const char* c : stops) s.push_back(c);
    return {{"gradient", "linear"}, {"angle", angle}, {"stops", s}};
}
}  // namespace

// Shapes by key ("name@WxH"). A shape is asked for once: a job of the executor rasterises its
// description and leaves the picture in the inbox, and the main thread uploads it as a texture.
// A frame keeps the shapes it drew and lets go of the others, but for the art of ads announced
// ahead of their show.
struct AdOverlayPainter::Art {
    struct Shape {
        gfx::TexturePtr texture;
        uint64_t ticket = 0;  // the job on its way, 0 once back
        int ahead = 0;        // shows announced and not begun: kept until their first frames drew it
        bool drawn = false;   // by the frame being drawn
    };
    // What the jobs hand back; shared with them, so that they may outlive the painter.
    struct Inbox {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
        std::unordered_set<uint64_t> wanted;  // tickets whose pictures are still wanted
        size_t running = 0;                   // jobs asked for and not finished
        struct Done {
            uint64_t ticket;
            bool ok;
            gfx::Bitmap pixels;
            std::string error;
        };
        std::vector<Done> done;
    };

    mutable std::mutex mutex;  // the shapes: drawn on the main thread, asked for ahead from any
    std::unordered_map<std::string, Shape> shapes;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    AdArtExecutor executor;
    uint64_t nextTicket = 1;
    bool loggedFailure = false;
    sdk::OverlayKind lastKind = sdk::OverlayKind::None;  // what the last frame drew
    bool lastFeed = false;

    // Asks for a shape's picture (mutex held).
    void Request(Shape& shape, json description) {
        const uint64_t ticket = nextTicket++;
        shape.ticket = ticket;
        {
            std::lock_guard lock(inbox->mutex);
            inbox->wanted.insert(ticket);
            ++inbox->running;
        }
        executor([inbox = inbox, ticket, description = std::move(description)] {
            auto finish = [&](std::optional<Inbox::Done> done) {
                std::lock_guard lock(inbox->mutex);
                --inbox->running;
                if (done && !inbox->closed && inbox->wanted.count(ticket)) inbox->done.push_back(std::move(*done));
                inbox->changed.notify_all();
            };
            bool wanted = false;
            {
                std::lock_guard lock(inbox->mutex);
                wanted = !inbox->closed && inbox->wanted.count(ticket);
            }
            if (!wanted) return finish(std::nullopt);  // let go before it started
            gfx::Sprite sprite;
            Inbox::Done done{ticket, false, {}, {}};
            done.ok = gfx::RasteriseSprite(description, nullptr, sprite, done.error);
            done.pixels = std::move(sprite.pixels);
            finish(std::move(done));
        });
    }

    // Uploads the pictures that came back for shapes still wanted (main thread, mutex held).
    void Collect(gfx::Renderer& renderer) {
        std::vector<Inbox::Done> done;
        {
            std::lock_guard lock(inbox->mutex);
            done.swap(inbox->done);
            for (const auto& d : done) inbox->wanted.erase(d.ticket);
        }
        if (done.empty()) return;
        for (auto& d : done) {
            auto it = std::find_if(shapes.begin(), shapes.end(), [&](const auto& kv) { return kv.second.ticket == d.ticket; });
            if (it == shapes.end()) continue;  // let go meanwhile
            Shape& shape = it->second;
            shape.ticket = 0;
            if (d.ok) shape.texture = renderer.CreateTexture(d.pixels);
            if (!shape.texture && !loggedFailure) {  // its stand-in stays
                loggedFailure = true;
                engine::log::Error("ad overlay: shape {} not drawn: {}", it->first, d.ok ? "no texture" : d.error);
            }
        }
    }

    // Lets go of a shape, and of its picture if it is on its way (mutex held).
    void Drop(std::unordered_map<std::string, Shape>::iterator it) {
        if (it->second.ticket) {
            std::lock_guard lock(inbox->mutex);
            inbox->wanted.erase(it->second.ticket);
        }
        shapes.erase(it);
    }
};

AdOverlayPainter::AdOverlayPainter(gfx::Graphics& graphics, AdArtExecutor executor)
    : AdOverlayPainter(*graphics.renderer, *graphics.texts, std::move(executor)) {}

AdOverlayPainter::AdOverlayPainter(gfx::Renderer& renderer, gfx::TextCache& texts, AdArtExecutor executor)
    : renderer_(renderer), texts_(texts), art_(std::make_shared<Art>()) {
    if (!executor) {
        worker_ = std::make_unique<AdArtWorker>();
        executor = worker_->Executor();
    }
    art_->executor = std::move(executor);
}

AdOverlayPainter::~AdOverlayPainter() {
    std::lock_guard lock(art_->inbox->mutex);
    art_->inbox->closed = true;
    art_->inbox->done.clear();
}

namespace {

struct Canvas {
    gfx::Renderer& renderer;
    gfx::TextCache& texts;
    AdOverlayPainter::Art& art;
    float sx, sy;
    bool dry = false;      // only asks for the shapes (an ad announced ahead)
    bool first = false;    // the first frame of this look: the art asked for ahead is used now

    Rect Out(const Rect& r) const { return {r.x * sx, r.y * sy, r.width * sx, r.height * sy}; }

    void Fill(const Rect& r, Color color) {
        if (!dry) renderer.FillRect(Out(r), color);
    }

    // A shape of the given canvas size made of sprite layers (coordinates in canvas units),
    // rasterised at output resolution divided by `reduce`. Null while it is on its way.
    const gfx::Texture* Shape(const std::string& name, float w, float h, json layers, float reduce) {
        const float kx = sx / reduce, ky = sy / reduce;
        const int pw = std::max(1, static_cast<int>(std::lround(w * kx)));
        const int ph = std::max(1, static_cast<int>(std::lround(h * ky)));
        std::string key = name + "@" + std::to_string(pw) + "x" + std::to_string(ph);
        auto [it, added] = art.shapes.try_emplace(key);
        AdOverlayPainter::Art::Shape& shape = it->second;
        if (dry) ++shape.ahead;
        else {
            shape.drawn = true;
            if (first && shape.ahead > 0) --shape.ahead;
        }
        if (added) {
            // Scale the layer geometry from canvas units to pixels.
            const float k = std::min(kx, ky);
            for (auto& layer : layers) {
                if (layer.contains("rect")) {
                    auto& r = layer["rect"];
                    r = R(r[0].get<float>() * kx, r[1].get<float>() * ky, r[2].get<float>() * kx, r[3].get<float>() * ky);
                }
                for (const char* field : {"radius", "blur", "thickness", "width", "grow"})
                    if (layer.contains(field)) layer[field] = layer[field].get<float>() * k;
                if (layer.contains("stroke")) layer["stroke"]["width"] = layer["stroke"]["width"].get<float>() * k;
                if (layer.contains("points"))
                    for (auto& p : layer["points"]) p = json::array({p[0].get<float>() * kx, p[1].get<float>() * ky});
                if (layer.contains("offset"))
                    layer["offset"] = json::array({layer["offset"][0].get<float>() * kx, layer["offset"][1].get<float>() * ky});
            }
            art.Request(shape, {{"name", key}, {"size", json::array({pw, ph})}, {"layers", std::move(layers)}});
            if (!dry) art.Collect(renderer);  // an executor that ran the job at once
        }
        return shape.texture.get();
    }

    // Draws the shape, or `standIn` (when not clear) over its place while it is on its way;
    // false when the shape is not drawn.
    bool DrawShape(const std::string& name, const Rect& at, json layers, Color standIn = Color::Clear(), float reduce = 1) {
        const gfx::Texture* t = Shape(name, at.width, at.height, std::move(layers), reduce);
        if (dry) return false;
        if (t) renderer.DrawTexture(*t, Out(at));
        else if (standIn.a > 0) renderer.FillRect(Out(at), standIn);
        return t != nullptr;
    }

    // A line of text centred on a canvas point; returns its canvas width.
    float Text(const std::string& text, int size, bool bold, Color color, Vector2 centre) {
        if (text.empty() || dry) return 0;
        gfx::TexturePtr t = texts.Get(text, std::max(1, static_cast<int>(std::lround(size * sy))), bold, color);
        if (!t) return 0;
        const float w = static_cast<float>(t->Width()), h = static_cast<float>(t->Height());
        renderer.DrawTexture(*t, {std::round(centre.x * sx - w / 2), std::round(centre.y * sy - h / 2), w, h});
        return w / sx;
    }

    // A pill button with a centred label.
    void Pill(const std::string& name, const Rect& r, const char* fill, const char* stroke, const std::string& label,
              int size, Color labelColor) {
        const float rad = r.height / 2;
        DrawShape(name, r,
                  json::array({{{"shape", "roundRect"}, {"radius", rad}, {"fill", fill},
                                {"stroke", {{"width", 2}, {"fill", stroke}}}}}));
        Text(label, size, false, labelColor, r.center());
    }
};

const char* kTagFill = "#00000070";
// What shows while a full-screen shape is on its way: the video's dark stage, the splash's colour.
constexpr Color kStage{0.043f, 0.059f, 0.165f, 1};  // #0B0F2A
constexpr Color kSplashStandIn{1, 0.435f, 0.38f, 1};  // #FF6F61
constexpr float kSoftReduction = 4;
const char* kTagStroke = "#FFFFFF80";

// The "video" of a rewarded or full-screen ad: a dark stage with a bright clip and a play sign.
void DrawVideo(Canvas& c, const sdk::AdOverlayState& s) {
    const bool reward = s.kind == sdk::OverlayKind::RewardVideo;
    // Nothing but soft colour: drawn from a quarter of the resolution.
    c.DrawShape("video.backdrop", {0, 0, kCanvasW, kCanvasH},
                json::array({{{"shape", "rect"}, {"fill", Linear(90, {"#0B0F2A", "#1A1250", "#07081A"})}},
                             {{"shape", "circle"}, {"rect", R(-160, 120, 520, 520)}, {"fill", "#6A4DFF30"}, {"blur", 60}},
                             {{"shape", "circle"}, {"rect", R(420, 820, 480, 480)}, {"fill", "#FF4D7A28"}, {"blur", 60}}}),
                kStage, kSoftReduction);
    const Rect clip{40, 300, 670, 540};
    c.DrawShape(reward ? "video.clip.reward" : "video.clip.full", clip,
                json::array({{{"shape", "roundRect"}, {"rect", R(0, 10, 670, 530)}, {"radius", 32}, {"fill", "#00000080"},
                              {"blur", 16}},
                             {{"shape", "roundRect"}, {"rect", R(0, 0, 670, 524)}, {"radius", 32},
                              {"fill", reward ? Linear(35, {"#FFB347", "#FF5E7E", "#8A4DFF"})
                                              : Linear(35, {"#34D1BF", "#3A7BFF", "#7A3CFF"})}},
                             {{"shape", "circle"}, {"rect", R(420, -60, 320, 320)}, {"fill", "#FFFFFF30"}, {"clip", true}},
                             {{"shape", "circle"}, {"rect", R(-80, 340, 300, 300)}, {"fill", "#FFFFFF20"}, {"clip", true}},
                             {{"shape", "circle"}, {"rect", R(245, 172, 180, 180)}, {"fill", "#FFFFFF48"}},
                             {{"shape", "ring"}, {"rect", R(245, 172, 180, 180)}, {"fill", "#FFFFFFD0"}, {"thickness", 6}},
                             {{"shape", "polygon"},
                              {"points", json::array({json::array({310, 215}), json::array({310, 309}), json::array({392, 262})})},
                              {"fill", "#FFFFFF"}}}));

    // Top bar: the "广告" tag, the countdown, the close or skip button.
    c.Pill("tag", {24, 62, 92, 48}, kTagFill, kTagStroke, s.title, 26, Color::White());
    if (!s.countdownText.empty()) c.Pill("countdown", {128, 62, 120, 48}, kTagFill, kTagStroke, s.countdownText, 26, {1, 0.83f, 0.3f, 1});
    if (s.close.visible) c.Pill("button.close", s.close.rect, "#00000099", "#FFFFFFB0", s.close.label, 28, Color::White());
    if (s.skip.visible) c.Pill("button.skip", s.skip.rect, "#00000099", "#FFFFFFB0", s.skip.label, 28, Color::White());

    // What the player gets out of it.
    std::string line;
    Color lineColor = Color::White();
    if (reward) {
        line = s.finished ? "奖励已到账，可以关闭了" : "看完视频即可领取奖励";
        if (s.finished) lineColor = {1, 0.83f, 0.3f, 1};
    } else {
        line = s.finished ? "可以关闭了" : "视频播放中";
    }
    c.Text(line, 36, false, lineColor, {kCanvasW / 2, 920});
    c.Text(reward ? "激励视频" : "全屏视频", 26, false, {0.72f, 0.74f, 0.9f, 1}, {kCanvasW / 2, 975});

    // A call to action at the bottom, as video ads have.
    const Rect cta{175, 1110, 400, 96};
    c.DrawShape("video.cta", cta,
                json::array({{{"shape", "roundRect"}, {"rect", R(4, 10, 392, 84)}, {"radius", 42}, {"fill", "#00000066"}, {"blur", 10}},
                             {{"shape", "roundRect"}, {"rect", R(4, 4, 392, 84)}, {"radius", 42},
                              {"fill", Linear(90, {"#FFF0A0", "#FFC83A", "#F59B12"})}}}));
    c.Text("了解详情", 34, true, {0.45f, 0.2f, 0.02f, 1}, {cta.center().x, cta.center().y - 3});
}

// The splash: a full card, the game's name at the bottom, the skip button with its countdown.
void DrawSplash(Canvas& c, const sdk::AdOverlayState& s) {
    c.DrawShape("splash.card", {0, 0, kCanvasW, kCanvasH},
                json::array({{{"shape", "rect"}, {"fill", "#FFFFFF"}},
                             {{"shape", "rect"}, {"rect", R(0, 0, 750, 1090)}, {"fill", Linear(90, {"#FFB347", "#FF6F61", "#E8407A"})}},
                             {{"shape", "circle"}, {"rect", R(-200, -160, 620, 620)}, {"fill", "#FFFFFF26"}},
                             {{"shape", "circle"}, {"rect", R(430, 620, 520, 520)}, {"fill", "#FFFFFF1C"}},
                             {{"shape", "circle"}, {"rect", R(215, 330, 320, 320)}, {"fill", "#FFFFFF30"}},
                             {{"shape", "ring"}, {"rect", R(215, 330, 320, 320)}, {"thickness", 8}, {"fill", "#FFFFFFC0"}},
                             {{"shape", "rect"}, {"rect", R(0, 1086, 750, 8)}, {"fill", "#00000018"}, {"blur", 6}}}),
                kSplashStandIn);
    c.Text("♪", 170, true, Color::White(), {kCanvasW / 2, 480});
    c.Text("精彩推荐", 54, true, Color::White(), {kCanvasW / 2, 760});
    c.Text("每日好礼等你来拿", 32, false, {1, 1, 1, 0.9f}, {kCanvasW / 2, 830});
    c.Pill("tag.splash", {24, 1024, 84, 42}, "#00000040", "#FFFFFF90", s.title, 24, Color::White());
    if (s.skip.visible) {
        std::string label = s.skip.label;
        if (!s.countdownText.empty()) label += " " + s.countdownText;
        c.Pill("button.skip", s.skip.rect, "#00000066", "#FFFFFFB0", label, 26, Color::White());
    }
    c.Text("乐听猜歌", 56, true, {0.36f, 0.2f, 0.78f, 1}, {kCanvasW / 2, 1190});
    c.Text("听歌识曲 · 猜歌赢红包", 26, false, {0.5f, 0.5f, 0.58f, 1}, {kCanvasW / 2, 1258});
}

void DrawInterstitial(Canvas& c, const sdk::AdOverlayState& s) {
    c.Fill({0, 0, kCanvasW, kCanvasH}, {0, 0, 0, 0.62f});
    const Rect& k = s.card;
    c.DrawShape("interstitial.card", k,
                json::array({{{"shape", "roundRect"}, {"radius", 28}, {"fill", "#FFFFFF"}},
                             {{"shape", "roundRect"}, {"rect", R(24, 92, k.width - 48, k.height * 0.6f)}, {"radius", 20},
                              {"fill", Linear(35, {"#34D1BF", "#3A7BFF", "#7A3CFF"})}}}),
                Color::White());
    c.Pill("tag.inter", {k.x + 24, k.y + 24, 84, 44}, "#3A3A5030", "#3A3A5060", s.title, 24, {0.3f, 0.3f, 0.4f, 1});
    c.Text("精彩推荐", 44, true, Color::White(), {k.x + k.width / 2, k.y + 92 + k.height * 0.3f});
    c.Text("点击了解更多", 30, false, {0.35f, 0.35f, 0.45f, 1}, {k.x + k.width / 2, k.yMax() - 80});
    if (s.close.visible) c.Pill("button.inter.close", s.close.rect, "#00000066", "#FFFFFFB0", s.close.label, 20, Color::White());
}

void DrawFeed(Canvas& c, const sdk::FeedStrip& f) {
    const Rect& r = f.rect;
    const float pad = 14;
    const bool strip = c.DrawShape("feed.strip", {r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad},
                json::array({{{"shape", "roundRect"}, {"rect", R(pad, pad + 4, r.width, r.height)}, {"radius", 22},
                              {"fill", "#00000050"}, {"blur", 12}},
                             {{"shape", "roundRect"}, {"rect", R(pad, pad, r.width, r.height)}, {"radius", 22}, {"fill", "#FFFFFF"}},
                             {{"shape", "roundRect"}, {"rect", R(pad + 20, pad + 72, r.width - 40, r.height - 150)}, {"radius", 14},
                              {"fill", Linear(20, {"#FFB347", "#FF6F61", "#8A4DFF"})}}}));
    if (!strip) c.Fill(r, Color::White());
    c.Pill("tag.feed", {r.x + 20, r.y + 18, 72, 38}, "#3A3A5020", "#3A3A5060", f.title, 22, {0.35f, 0.35f, 0.45f, 1});
    c.Text("为你推荐", 30, true, {0.15f, 0.15f, 0.22f, 1}, {r.x + 170, r.y + 37});
    c.Text("精彩内容 点击查看", 36, true, Color::White(), {r.x + r.width / 2, r.y + 72 + (r.height - 150) / 2});
    c.Text("查看详情 >", 26, false, {0.45f, 0.45f, 0.55f, 1}, {r.x + r.width / 2, r.yMax() - 40});
    if (f.close.visible) {
        c.DrawShape("feed.close", f.close.rect,
                    json::array({{{"shape", "circle"}, {"fill", "#3A3A5030"}}}));
        c.Text(f.close.label, 30, false, {0.35f, 0.35f, 0.45f, 1}, f.close.rect.center());
    }
}

}  // namespace

namespace {
// Draws (or, dry, asks for the shapes of) one state.
void DrawState(Canvas& c, const sdk::AdOverlayState& state, bool firstFull, bool firstFeed) {
    // The feed strip sits on the page; a full-screen ad covers it.
    c.first = firstFeed;
    if (state.feed.visible) DrawFeed(c, state.feed);
    c.first = firstFull;
    switch (state.kind) {
        case sdk::OverlayKind::RewardVideo:
        case sdk::OverlayKind::FullVideo: DrawVideo(c, state); break;
        case sdk::OverlayKind::Splash: DrawSplash(c, state); break;
        case sdk::OverlayKind::Interstitial: DrawInterstitial(c, state); break;
        case sdk::OverlayKind::None: break;
    }
}
}  // namespace

void AdOverlayPainter::Draw(const sdk::AdOverlayState& state) {
    if (!state.Showing()) return;
    Art& art = *art_;
    std::lock_guard lock(art.mutex);
    art.Collect(renderer_);
    Canvas c{renderer_, texts_, art, renderer_.Width() / kCanvasW, renderer_.Height() / kCanvasH};
    DrawState(c, state, state.kind != art.lastKind, state.feed.visible && !art.lastFeed);
    art.lastKind = state.kind;
    art.lastFeed = state.feed.visible;
    // What this frame did not draw (a closed ad, a hidden button) goes, but for art announced ahead.
    for (auto it = art.shapes.begin(); it != art.shapes.end();) {
        auto next = std::next(it);
        if (!it->second.drawn && it->second.ahead == 0) art.Drop(it);
        else it->second.drawn = false;
        it = next;
    }
}

void AdOverlayPainter::Upcoming(const sdk::AdOverlayState& state) {
    if (!state.Showing()) return;
    Art& art = *art_;
    std::lock_guard lock(art.mutex);
    Canvas c{renderer_, texts_, art, renderer_.Width() / kCanvasW, renderer_.Height() / kCanvasH};
    c.dry = true;
    DrawState(c, state, false, false);
}

void AdOverlayPainter::Hidden() {
    Art& art = *art_;
    std::lock_guard lock(art.mutex);
    for (auto it = art.shapes.begin(); it != art.shapes.end();) {
        auto next = std::next(it);
        if (it->second.ahead == 0) art.Drop(it);
        it = next;
    }
    art.lastKind = sdk::OverlayKind::None;
    art.lastFeed = false;
}

size_t AdOverlayPainter::KeptShapes() const {
    std::lock_guard lock(art_->mutex);
    return static_cast<size_t>(std::count_if(art_->shapes.begin(), art_->shapes.end(), [](const auto& kv) { return kv.second.texture != nullptr; }));
}

size_t AdOverlayPainter::PendingShapes() const {
    std::lock_guard lock(art_->mutex);
    return static_cast<size_t>(std::count_if(art_->shapes.begin(), art_->shapes.end(), [](const auto& kv) { return kv.second.ticket != 0; }));
}

bool AdOverlayPainter::WaitForArt(double maxSeconds) const {
    std::unique_lock lock(art_->inbox->mutex);
    return art_->inbox->changed.wait_for(lock, std::chrono::duration<double>(maxSeconds), [&] { return art_->inbox->running == 0; });
}
