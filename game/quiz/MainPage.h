#pragma once
// The quiz page: the main screen. It runs one level at a time — three answer cards from the
// level record, a pick, the short countdown, the judgement with its 1 s reveal, the report to the
// server — and around it the lives with their restore countdown, the coin and cash totals, the
// red-packet bar, the wrong-answer aid and the shortcuts.
//
// Unlike the other pages it is no member of the page registry: it skips the page base's creation
// step, so it has no `instance`, ignores its show/hide messages and "MSG_DisaleAllRootUI", and is
// always on screen. MainPage::Instance() is the scene singleton accessor.
//
// Per attempt: answers shown → pick pending (CountTimer) → reveal (1 s) → right: waiting for the
// server → next level; wrong: answers shown again, reshuffled.
#include "engine/base/MessageBus.h"
#include "engine/base/Routine.h"
#include "engine/base/Timer.h"
#include "engine/base/Tween.h"
#include "game/quiz/AnswerBtnItem.h"
#include "game/quiz/QuizProperty.h"
#include "game/ui/Collection.h"
#include "game/ui/UIBase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::gui {
class RawImage;
}
class PlayerFigure;

class MainPage : public engine::SingletonComponent<MainPage, UIRoot<MainPage>> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr const char* kWaitSettlement = "请等待答案结算";
    static constexpr const char* kFollowGuide = "请根据教程操作";
    static constexpr const char* kWrongAnswer = "回答错误，生命-1";
    static constexpr const char* kAidOncePerRound = "一局只能使用一次";
    static constexpr const char* kRedUnlockNow = "通过本首解锁红包";
    static constexpr const char* kRedUnlockLeft = "还差{0}首解锁红包";

    // ---- plain fields (scene elements are found through their tags)
    engine::gui::RawImage* PlayerAvatar = nullptr;
    ::PlayerFigure* PlayerFigure = nullptr;
    // 0 = the user-info button opens the "My" tab; 1 = the first-level tutorial shows; 2 = a pick waits.
    int32_t isAllowEnterUerInfo = 0;  // sic
    engine::TimerHandle CheckTimer;
    engine::TimerHandle CountTimer;
    AnswerBtnItem* LastSelect = nullptr;
    bool isRemovedWrong = false;
    engine::Element* AddHpBg = nullptr;
    int32_t Opportunity = 0;

    // ---- view-model properties
    QUIZ_PROPERTY(bool, AnswerBtnActive, false)
    QUIZ_PROPERTY(int32_t, LevelCountDownAcitve, 1)  // sic
    QUIZ_PROPERTY(std::string, LevelText, "")
    QUIZ_PROPERTY(std::string, CountNum, "")
    QUIZ_PROPERTY(bool, QuickMode, true)
    QUIZ_PROPERTY(int32_t, BloodNum, 0)
    QUIZ_PROPERTY(std::string, AddBloodTime, "")
    QUIZ_PROPERTY(bool, AddHpTipActive, false)
    QUIZ_PROPERTY(std::string, DiamondCount, "0")
    QUIZ_PROPERTY(std::string, MoneyCount, "0元")
    QUIZ_PROPERTY(int32_t, RedEnvelopesSliderMax, 1)
    QUIZ_PROPERTY(int32_t, RedEnvelopesSlider, 0)
    QUIZ_PROPERTY(std::string, RedEvelopesText, "")  // sic
    QUIZ_PROPERTY(std::string, OpportCnt, "")
    QUIZ_PROPERTY(bool, RightBottomActive, true)
    QUIZ_PROPERTY(std::string, LevelHeadText, "")
    QUIZ_PROPERTY(std::string, LevelContentText, "")
    QUIZ_PROPERTY(bool, PhoneRedActive, false)
    QUIZ_PROPERTY(bool, UersInfoInteractable, false)  // sic
    QUIZ_PROPERTY(bool, RedEnvelopesActive, false)
    QUIZ_PROPERTY(bool, TodayMessionActive, false)  // sic
    QUIZ_PROPERTY(bool, CashActive, false)
    QUIZ_PROPERTY(bool, ContioneActive, false)  // sic
    QUIZ_PROPERTY(bool, WithdrawalBtnActive, false)
    QUIZ_PROPERTY(bool, FreePhoneActive, false)
    QUIZ_PROPERTY(bool, TimeExchangeActive, false)
    QUIZ_PROPERTY(bool, WrongAskAcitve, false)  // sic
    QUIZ_PROPERTY(bool, SignBtnActive, false)
    QUIZ_PROPERTY(bool, BtnSignRedPointActive, false)

    UIBinding::Collection<AnswerBtnItem>& AnswerBtnCollection() { return answerBtnCollection_; }

    // ---- operations
    void Init();
    void StartLevel(bool isPlayMusic);
    void SetAnswer();
    void SelectAnswer(AnswerBtnItem* item);
    void SetLevelOrCountDownAcitve(int32_t i);  // sic
    void SettlementAnswer();
    void ShowWrongAnswer(bool isShow, int32_t wrongId);
    void DisruptionAnswer();
    void LevelSync(bool isWin);
    void SetDiamond(int64_t total);
    void ReduceBlood();
    void AddBlood(int32_t cnt);
    void CheckAddHpTimer(bool isInit);
    void AddTipActive(bool active);
    void RemoveWrongAnswerBtn();
    void GetOpportunity();
    void SetOpportunity();
    void CheckHide();
    void SetRed();
    void CalcRedEvelopesText();  // sic
    void ClearHLine();
    void ClearSelect();
    void SetAllAnswerSelect(bool isSelect);
    void SetAnswerInteractable(bool interactable);
    void UpdateUI();
    void SetPlayerAvatar();

    // ---- button actions (called by name from the scene)
    void UserInfoOnclick();
    void RemoveWrongOnclick();
    void AddHpTipSeeAdOnclick();
    void CloseAddHpTip();
    void CNYMession_Fun();  // sic
    void TimeExchange_Fun();
    void OpenFreePhone();
    void ShowRunTip();

    // The page is deaf to the page protocol: it stays on screen.
    void ShowUI() override {}
    void HidenUI() override {}

    // ---- for tests and the bot
    // A pick was judged and its 1 s reveal is running.
    bool Settling() const { return settling_; }
    // A right pick's report is on its way.
    bool WaitingForServer() const { return waitingForServer_; }
    AnswerBtnItem* Item(int32_t id) const { return answerBtnCollection_.GetItem(id - 1); }
    // Level reports the server refused so far.
    int32_t RefusedReports() const { return refusedReports_; }

    // "m:ss": minutes without a leading zero, two-digit seconds.
    static std::string FormatRestore(int32_t seconds);
    // The caption of the red-packet bar for that many songs still to pass.
    static std::string RedCaption(int32_t remaining);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine ShowAnswersAtEndOfFrame();
    void Reveal(bool right);
    void OnLevelReply(bool isWin, const nlohmann::json& data);
    void OnLevelRefused(bool isWin, const std::string& msg);
    void ShowAnswersAgain();
    bool AidUsable() const;

    UIBinding::Collection<AnswerBtnItem> answerBtnCollection_;
    std::vector<engine::ListenerHandle> initListeners_;
    bool initDone_ = false;
    bool settling_ = false;
    bool waitingForServer_ = false;
    int32_t refusedReports_ = 0;
    engine::Tween addHpTween_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
