/*
 * Logs each ad toast and passes it on to TipsPage only while the switch is on.
 */
#include "game/ads/AdToast.h"

#include "engine/base/Log.h"
#include "game/rewards/TipsPage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
bool DefaultSwitch() {
    const char* test = std::getenv("TQ_TEST");
    return test && std::strcmp(test, "1") == 0;
}
std::atomic<int> g_switch{-1};  // -1: not decided yet
}  // namespace

void AdToast::Show(const std::string& text) {
    engine::log::Info("{}{}", LogPrefix, text);
    if (ShowSwitch()) TipsPage::ShowTip(text);
}

void AdToast::SetShowSwitch(bool on) { g_switch = on ? 1 : 0; }

bool AdToast::ShowSwitch() {
    int v = g_switch.load();
    // The environment is read on the first query only, and not at all if SetShowSwitch came
    // before.
    if (v < 0) {
        v = DefaultSwitch() ? 1 : 0;
        g_switch = v;
    }
    return v == 1;
}
