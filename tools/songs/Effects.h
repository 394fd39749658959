#pragma once
// The game's own sounds: the background music loop and four short effects.
#include "tools/songs/Synth.h"

#include <functional>
#include <string>
#include <vector>

namespace songs {

struct Effect {
    std::string name;  // file name without ".mp3"
    bool loop = false; // made to loop seamlessly (no fades)
    std::function<Mix()> make;
};

// bgm, right, wrong, coin, reward
std::vector<Effect> Effects();

}  // namespace songs
