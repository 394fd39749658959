#pragma once
// The ad SDK's debug toasts: every text goes to the log behind the prefix "[ad-toast] "; it is
// shown as the game's toast only while the show switch is on. The switch is off in a normal run
// and on in tests (TQ_TEST=1) and with the client's --ad-debug option (SetShowSwitch(true)).
#include <string>

class AdToast {
public:
    static constexpr const char* LogPrefix = "[ad-toast] ";

    static void Show(const std::string& text);

    static void SetShowSwitch(bool on);
    static bool ShowSwitch();
};
