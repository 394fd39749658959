#pragma once
// The standard easing curves. Evaluate(ease, t) maps t in [0, 1] to the eased progress; every
// curve gives exactly 0 at 0 and exactly 1 at 1 (Back and Elastic overshoot in between).
#include <optional>
#include <string_view>

namespace engine {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

float Evaluate(Ease ease, float t);
const char* ToString(Ease ease);
// "OutBack" → Ease::OutBack (scene files and data name easings this way).
std::optional<Ease> EaseFromName(std::string_view name);

}  // namespace engine
