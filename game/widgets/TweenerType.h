#pragma once
// When an animated widget starts by itself, and how a scale tween runs. Scene files write them as
// their numbers.
#include <cstdint>

enum class TweenerStartWay : int32_t {
    None = 0,        // never: page code or a wired event starts it
    Creation = 1,    // when the object is created
    Activation = 2,  // each time the element becomes active
    FirstFrame = 3,  // at the start step, before the first frame
};

enum class TweenerType : int32_t {
    Normal = 0,  // forward once
    Once = 1,    // forward, then back
    Loop = 2,    // forward again and again
    Yoyo = 3,    // forward and back forever
};
