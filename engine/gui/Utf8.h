#pragma once
// The toolkit's name for the engine's UTF-8 helpers.
#include "engine/base/Utf8.h"

namespace engine::gui {
namespace utf8 = ::engine::utf8;
}
