/*
 * Extracts the coin total from a server reply and passes it to the interface over the message bus,
 * sending nothing when it is unusable.
 */
#include "game/rewards/RewardReply.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "game/core/Constant.h"

namespace RewardReply {

std::optional<int64_t> DiamondTotal(const nlohmann::json& data, std::string_view what) {
    if (data.is_object()) {
        auto it = data.find("diamondTotal");
        // A string "500" or a float 500.0 does not count as an integer here; both end in the log
        // line.
        if (it != data.end() && it->is_number_integer()) return it->get<int64_t>();
    }
    engine::log::Error("{} reply without a numeric \"diamondTotal\"; the coin total stays as it is", what);
    return std::nullopt;
}

void BroadcastDiamondTotal(const nlohmann::json& data, std::string_view what) {
    if (auto total = DiamondTotal(data, what)) engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, static_cast<int64_t>(*total));
}

}  // namespace RewardReply
