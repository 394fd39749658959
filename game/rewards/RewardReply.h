#pragma once
// Reading the coin total of a claim reply.
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace RewardReply {

// The reply's "diamondTotal" when it is an integer; otherwise logs it (with `what` was claimed).
std::optional<int64_t> DiamondTotal(const nlohmann::json& data, std::string_view what);
// Broadcasts MSG_SetDiamondUI with the reply's total; a reply without a numeric total keeps the
// shown total (logged) instead of setting it to 0.
void BroadcastDiamondTotal(const nlohmann::json& data, std::string_view what);

}  // namespace RewardReply
