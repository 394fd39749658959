/*
 * Supplies the keys that tie broadcasters to listeners on the event bus, such as
 * MSG_SplashPlayerOver, for which GameMgr listens during the start. Fixed messages are
 * compile-time constants, while page messages are built from a type name on request, so both ends
 * must use the same name to meet.
 */
#pragma once
// Names of the event-bus messages (each value equals its name) and the per-page message keys.
#include <string>
#include <string_view>

class Constant {
public:
    static constexpr const char* MSG_HideModeInitOver = "MSG_HideModeInitOver";
    static constexpr const char* MSG_SplashPlayerOver = "MSG_SplashPlayerOver";
    static constexpr const char* MSG_RewardLoadOver = "MSG_RewardLoadOver";
    static constexpr const char* MSG_ConfigLoaded = "MSG_ConfigLoaded";
    static constexpr const char* MSG_DataInitOver = "MSG_DataInitOver";
    static constexpr const char* MSG_LoadUserAvatarComplete = "MSG_LoadUserAvatarComplete";
    static constexpr const char* MSG_SetDiamondUI = "MSG_SetDiamondUI";
    static constexpr const char* MSG_StartLevel = "MSG_StartLevel";
    static constexpr const char* MSG_UpdatePlayerLevel = "MSG_UpdatePlayerLevel";
    static constexpr const char* MSG_LevelChanged = "MSG_LevelChanged";
    static constexpr const char* MSG_WithdrawalSecceed = "MSG_WithdrawalSecceed";
    static constexpr const char* MSG_OpenSignPage = "MSG_OpenSignPage";
    static constexpr const char* MSG_OpenAgreementPage = "MSG_OpenAgreementPage";
    static constexpr const char* MSG_SetFxActive = "MSG_SetFxActive";
    static constexpr const char* MSG_DisaleAllRootUI = "MSG_DisaleAllRootUI";

    // "{0}_ShowUI" and "{0}_Hiden" with a page class's own name.
    static std::string GetShowUIKey(std::string_view typeName) { return std::string(typeName) + "_ShowUI"; }
    // The spelling "_Hiden" is part of the key: "TipsPage" gives "TipsPage_Hiden", and a key
    // written by hand must match it letter for letter.
    static std::string GetHidenUIKey(std::string_view typeName) { return std::string(typeName) + "_Hiden"; }
    // T must have a static StaticType(); the key takes the name registered there, not the C++
    // identifier.
    template <class T>
    static std::string GetShowUIKey() { return GetShowUIKey(T::StaticType().Name()); }
    template <class T>
    static std::string GetHidenUIKey() { return GetHidenUIKey(T::StaticType().Name()); }
};
