/*
 * These strings are what SDKMgr::UpdateUMengEvent hands to the native analytics together with the
 * channel id. The value, not the constant's name, identifies the event, so changing a string
 * starts a different event while renaming a constant changes nothing in the reports.
 */
#pragma once
// Ids of the analytics events.
class UMengEvent {
public:
    static constexpr const char* Launch = "launch";
    static constexpr const char* Splash_Request = "splash-request";
    static constexpr const char* Splash_Show = "splash-show";
    static constexpr const char* Splash_Failed = "splash-failed";
    static constexpr const char* NoviceRed1_Click = "noviceRed1-click";
    static constexpr const char* NoviceRed1_Receive = "noviceRed1-receive";
    static constexpr const char* NoviceRed2_Click = "noviceRed2-click";
    static constexpr const char* NoviceRed2_Receive = "noviceRed2-receive";
    static constexpr const char* Sign_DoubleClick = "sign-doubleClick";
    static constexpr const char* Sign_DoubleReceive = "sign-doubleReceive";
    static constexpr const char* Sign_OrdinaryReceive = "sign-ordinaryReceive";
    static constexpr const char* Privacy_Agree = "privacy-agree";
    static constexpr const char* Privacy_Exit = "privacy-exit";
    // MainPage::LevelSync sends this with each level report, for a wrong answer as well as a right
    // one, so it counts judged answers and not passed levels.
    static constexpr const char* Answer_Answer = "answer-answer";
    static constexpr const char* Answer_DoubleClick = "answer-doubleClick";
    static constexpr const char* Answer_DoubleReceive = "answer-doubleReceive";
    static constexpr const char* Answer_PassLevelFullAd = "answer-passLevelFullAd";
    static constexpr const char* ShaveCard_Receive = "shaveCard-receive";
    static constexpr const char* ShaveCard_DoubleClick = "shaveCard-doubleClick";
    static constexpr const char* ShaveCard_DoubleReceive = "shaveCard-doubleReceive";
    static constexpr const char* Task_Click = "task-click";
    static constexpr const char* task_Receive = "task-receive";
};
