#pragma once
// The level result page: what the level paid ("+0.05元"), coins flying to the counter, the
// player's progress towards the next figure, a button that doubles the level's coins for a
// rewarded video and, after `Duration` seconds, the next-level button. Every third next-level
// press plays a full-screen video first; a double press resets the count.
//
// A level that brings a new figure first shows the level-up reward (NewManPage); the result page
// comes up when that page closes. In hide mode the page never shows: the next level starts at once.
#include "engine/base/Timer.h"
#include "engine/gfx/Renderer.h"
#include "game/quiz/QuizProperty.h"
#include "game/rewards/UI_GoldRun.h"
#include "game/ui/UIBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::gui {
class RawImage;
}
class ProgressUI;

// The result page's parameter (NextLevelPage::Data).
struct NextLevelPageData {
    int32_t Number = 0;        // coins the level paid
    bool NeedRoldRun = false;  // play the flying coins ("Rold": sic)
    bool NeedFeed = false;     // show the feed ad under the page while the quiz tab is current
};

class NextLevelPage : public UIRoot<NextLevelPage, NextLevelPageData> {
public:
    using Data = NextLevelPageData;

    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Next-level presses since the last full-screen video or double press (for the whole run).
    static int32_t AdNumber;

    // Scene data.
    float Duration = 1;
    engine::gui::RawImage* RawImage = nullptr;
    engine::Element* Normal = nullptr;
    engine::Element* IOSObj = nullptr;
    ProgressUI* Fill = nullptr;
    engine::Element* GoldPosStart = nullptr;
    engine::Element* GoldPosEnd = nullptr;
    int32_t CoinCount = 10;  // coins of the flight to the counter (the scene's coin flight flies them)

    bool isChangeRole = false;
    engine::TimerHandle timer;

    QUIZ_PROPERTY(bool, CashTaskActive, false)
    QUIZ_PROPERTY(bool, JewelActive, false)
    QUIZ_PROPERTY(bool, NextLevelActive, false)
    QUIZ_PROPERTY(bool, DoubleActive, true)
    QUIZ_PROPERTY(std::string, CountDown, "")
    QUIZ_PROPERTY(std::string, GoldText, "")
    QUIZ_PROPERTY(std::string, ManUp, "")
    QUIZ_PROPERTY(std::string, PlayerLevel, "")

    void ShowUI(Data d) override;

    void NextLevel_Btn_Fun();
    void DoubleRecive_Btn_Fun();  // sic: the scene's button name
    void DoubleRecive(bool isAd);
    void CalculationPlayerLevel();
    void ShowNewManPage(int32_t number, std::function<void()> closeCallback);
    void ShowMan(const engine::gfx::TexturePtr& texture);

    // The figure progress of the shown page: levels to go and the bar's value.
    static int32_t ManUpOf(int32_t nowLevel, int32_t currLevel, int32_t nextLevel);
    static float FillOf(int32_t nowLevel, int32_t currLevel, int32_t nextLevel);
    // The quiz screen is the current tab (there is no tab bar yet: always).
    static bool QuizTabIsCurrent() { return true; }
    // Coins in flight.
    int32_t CoinsFlying() const;
    int32_t CoinsLanded() const { return coinsLanded_; }

protected:
    void Awake() override;
    void OnUIShow(Data d) override;
    void OnUIHiden() override;
    void OnDestroy() override;

private:
    void StartLevel();
    void UpdateFigureProgress();
    void PlayCoinRun();
    void StopCoinRun();

    std::weak_ptr<UI_GoldRun::RunBuilder> coinRun_;
    int32_t coinsLanded_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
