#pragma once
// The withdrawal amounts of the cash table for the My page's tests: n rows of 0.3, 0.6, 0.9 ... yuan
// needing 3000, 6000, 9000 ... coins; the first is the newcomer amount.
#include "game/core/ConfigInfo.h"

namespace tq_rewards_test {

inline void SetAmounts(int n) {
    ConfigInfo::CashConfigs.clear();
    for (int i = 0; i < n; ++i) {
        CashConfig row;
        row.Id = i + 1;
        row.CashNum = 0.3f * static_cast<float>(i + 1);
        row.CashNeed = 3000 * (i + 1);
        row.IsNew = i == 0;
        ConfigInfo::CashConfigs.push_back(row);
    }
}

}  // namespace tq_rewards_test
