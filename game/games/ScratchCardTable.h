#pragma once
// The scratch-card table: the title and the item to collect of each of the 20 cards of a batch.
#include <cstdint>
#include <string>

struct ScratchCardInfo {
    std::string Title;  // shown as the card's title; a title with "金币" pays coins
    std::string Item;   // the icon to collect three of
};

class ScratchCardTable {
public:
    static constexpr int32_t CardCount = 20;
    // The row of `id`, or the fallback row for an id outside 1..20.
    static const ScratchCardInfo& Get(int32_t id);
};
