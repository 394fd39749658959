#pragma once
// Everything the loop runs for an owner, in one include, and one call to stop it all.
#include "engine/base/Routine.h"
#include "engine/base/Timer.h"
#include "engine/base/Tween.h"

namespace engine {

// Stops the owner's routines, cancels its timers and kills its tweens (call it when the owner
// is destroyed).
inline void StopEverything(const void* owner) {
    StopRoutines(owner);
    CancelTimers(owner);
    KillTweens(owner);
}

}  // namespace engine
