#pragma once
// What the ad stand-in shows, as plain state for the client to draw, in canvas coordinates of
// the 750×1334 reference screen (origin top left, y down).
#include <cstdint>
#include <string>

#include "engine/base/Math.h"

namespace engine::native::ads {

enum class OverlayKind { None, RewardVideo, FullVideo, Splash, Interstitial };
const char* ToString(OverlayKind kind);

struct OverlayTexts {
    std::string title = "广告";
    std::string close = "关闭";
    std::string skip = "跳过";
    std::string secondsSuffix = "秒";
};

struct OverlayButton {
    bool visible = false;
    Rect rect;
    std::string label;
};

struct FeedStrip {
    bool visible = false;
    int index = 0;
    Rect rect;             // the strip
    std::string title;
    OverlayButton close;   // dismisses the ad
};

struct AdOverlayState {
    OverlayKind kind = OverlayKind::None;
    Rect card;                 // the covered area (the whole canvas for videos and splashes)
    std::string title;         // "广告"
    int secondsLeft = 0;       // countdown
    std::string countdownText; // "15秒"; empty when the countdown is over
    bool finished = false;     // the countdown ran out
    OverlayButton close;
    OverlayButton skip;
    std::string unitId;
    FeedStrip feed;            // may show together with, or without, a full-screen overlay
    uint64_t revision = 0;     // grows with every change

    bool Showing() const { return kind != OverlayKind::None || feed.visible; }
    // Videos and the splash fill the whole screen with opaque pixels: nothing under them shows.
    bool CoversScreen() const { return kind == OverlayKind::RewardVideo || kind == OverlayKind::FullVideo || kind == OverlayKind::Splash; }
};

// Implemented by the client: draws the state over the game (called in the Render phase).
class AdOverlayView {
public:
    virtual ~AdOverlayView() = default;
    virtual void Draw(const AdOverlayState& state) = 0;
    // Nothing shows any more (after frames that drew): let go of what the drawing kept.
    virtual void Hidden() {}
    // An ad may show soon (it was asked to load, or a feed strip to show): the state it will show
    // first, so that the view can get its pictures ready before its first frame. Each call stands
    // for one show to come. Called on the thread that asked the SDK, which need not be the one
    // that draws.
    virtual void Upcoming(const AdOverlayState& /*state*/) {}
};

}  // namespace engine::native::ads
