/*
 * Maps a card id to its title and item through a fixed table built on the first call, so the
 * returned references stay valid for the run.
 */
#include "game/games/ScratchCardTable.h"

#include <array>

const ScratchCardInfo& ScratchCardTable::Get(int32_t id) {
    static const std::array<ScratchCardInfo, CardCount> rows{{
        {"三元现金", "鞭炮"},     {"2000金币", "汽车"},     {"五元现金", "照片"},     {"4000金币", "头盔"},
        {"十元现金", "金币"},     {"6000金币", "猫咪"},     {"一百元现金", "气球"},   {"8000金币", "书"},
        {"两百元现金", "小蛮腰"}, {"四百元现金", "鱼"},     {"15000金币", "水草"},    {"888元现金", "太阳"},
        {"30000金币", "盘子"},    {"一千元现金", "鸟"},     {"50000金币", "月亮"},    {"1200元现金", "手提包"},
        {"1250元现金", "雪花"},   {"2500元现金", "枫叶"},   {"3000元现金", "自行车"}, {"100000金币", "骨头"},
    }};
    static const ScratchCardInfo fallback{"不存在的id 刮刮乐", "美术没做"};
    // Checked before indexing: id 20 reads rows[19], while 0 and 21 get the fallback.
    if (id < 1 || id > CardCount) return fallback;
    return rows[static_cast<size_t>(id - 1)];
}
