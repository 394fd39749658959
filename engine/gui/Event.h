#pragma once
// An event with listeners (a button's click, a toggle's change); see engine/base/Listeners.h.
#include "engine/base/Listeners.h"

namespace engine::gui {

template <class... A>
using Event = engine::Listeners<A...>;

}  // namespace engine::gui
