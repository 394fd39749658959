/*
 * Checks how canvas points, whose y grows upwards, map to screen pixels, whose y grows downwards,
 * and how an event copes with listeners removed during a call. Each test builds its own scaler or
 * event, so they share no state.
 */
#include "engine/gui/CanvasScaler.h"
#include "engine/gui/Event.h"

#include <gtest/gtest.h>

using namespace engine;
using engine::gui::CanvasScaler;

TEST(CanvasScaler, PixelPerfectAtTheReferenceSize) {
    CanvasScaler s;
    EXPECT_FLOAT_EQ(s.Scale(), 1);
    EXPECT_EQ(s.CanvasToScreen(Vector2{0, 0}), Vector2(0, 1334));
    EXPECT_EQ(s.CanvasToScreen(Vector2{750, 1334}), Vector2(750, 0));
    EXPECT_EQ(s.ScreenToCanvas({10, 20}), Vector2(10, 1314));
}

TEST(CanvasScaler, LetterboxesOtherAspects) {
    struct Case { Vector2 screen; float scale; Vector2 offset; };
    // The scale is the smaller ratio of screen to the 750×1334 canvas, and the offset is half of
    // what is left over: 375×1334 gives min(0.5, 1) = 0.5 and (1334 - 667) / 2 = 333.5 above and
    // below.
    const Case cases[] = {
        {{1500, 2668}, 2, {0, 0}},
        {{1080, 1334}, 1, {165, 0}},        // wider: bars left and right
        {{750, 2000}, 1, {0, 333}},         // taller: bars above and below
        {{375, 1334}, 0.5f, {0, 333.5f}},
    };
    for (const auto& c : cases) {
        CanvasScaler s;
        s.SetScreenSize(c.screen);
        EXPECT_FLOAT_EQ(s.Scale(), c.scale);
        EXPECT_FLOAT_EQ(s.Offset().x, c.offset.x);
        EXPECT_FLOAT_EQ(s.Offset().y, c.offset.y);
        Vector2 p{123, 456};
        Vector2 back = s.ScreenToCanvas(s.CanvasToScreen(p));
        EXPECT_NEAR(back.x, p.x, 1e-3f);
        EXPECT_NEAR(back.y, p.y, 1e-3f);
        // Also holds without bars, where the point is (-1, -1).
        EXPECT_FALSE(s.OnCanvas({c.offset.x - 1, c.offset.y - 1}));
        EXPECT_TRUE(s.OnCanvas(s.CanvasToScreen({1, 1})));
    }
}

TEST(CanvasScaler, ViewOfAPartFillsTheScreen) {
    CanvasScaler s;
    s.SetView({100, 200, 50, 100});
    s.SetScreenSize({100, 200});
    EXPECT_FLOAT_EQ(s.Scale(), 2);
    // The view's top edge, y = 200 + 100, lands on screen row 0.
    EXPECT_EQ(s.CanvasToScreen(Vector2{100, 300}), Vector2(0, 0));
    EXPECT_EQ(s.CanvasToScreen(Vector2{150, 200}), Vector2(100, 200));
}

TEST(Event, ListenersInOrderAndRemovalWhileRunning) {
    engine::gui::Event<int> e;
    std::vector<int> calls;
    int second = 0;
    // Captures `second` by reference because its id is assigned only after this listener is added.
    // The removal happens before the second listener's turn, so 10 is never recorded, yet the
    // third still runs.
    e.AddListener([&](int v) { calls.push_back(v); e.RemoveListener(second); });
    second = e.AddListener([&](int v) { calls.push_back(v * 10); });
    e.AddListener([&](int v) { calls.push_back(v * 100); });
    e.Invoke(1);
    EXPECT_EQ(calls, (std::vector<int>{1, 100}));
    EXPECT_EQ(e.ListenerCount(), 2);
    e.RemoveAllListeners();
    e.Invoke(2);
    // Still the two calls from the first Invoke.
    EXPECT_EQ(calls.size(), 2u);
}
