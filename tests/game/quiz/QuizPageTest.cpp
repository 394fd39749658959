// The quiz page on the game's own scene: cards from the level record, picks through the pointer,
// the countdown, the judgement and its reveal, lives, the aid, the red-packet caption.
#include "tests/game/quiz/QuizScreen.h"

#include "engine/gui/Text.h"
#include "engine/store/SettingsStore.h"

#include <set>

using quiz_test::QuizScreen;

namespace {

// Adds two shortcuts to the quiz screen fixture. In quick mode a pick is settled after 0.5 s and
// then revealed for 1 s, and most waits below are built from these two times plus a small margin.
class QuizPageTest : public QuizScreen {
protected:
    // Plays to the end of a pick's settlement and its 1 s reveal.
    void SettleAndReveal() { Advance(0.5 + 1.0 + 0.1); }
    // Gives an empty text when there is no toast page, so a comparison fails with a message
    // instead of reading through a null pointer.
    std::string Toast() { return TipsPage::Instance() ? TipsPage::Instance()->Shown() : std::string(); }
};

TEST_F(QuizPageTest, CardsShowTheRecordInOrderWithTheSecondRight) {
    UserInfo::NowLevel = 0;  // record 1: answer 2
    StartGame();
    // NowLevel counts from 0 and the records from 1, so level 0 plays record 1. At the start of a
    // level the cards keep the record's order; the shuffle comes after a wrong pick.
    EXPECT_EQ(Titles(), "小星星|茉莉花|欢乐颂");
    EXPECT_EQ(UserInfo::NowLevelAnswer, 2);
    EXPECT_TRUE(page_->AnswerBtnActive());
    auto* title = Find("Main/MainPage/AnswerArea/AnswerList/" + CardName(2) + "/Title")->GetComponent<engine::gui::Text>();
    EXPECT_EQ(title->text(), "茉莉花") << "the card shows its item's title";
    EXPECT_EQ(page_->LevelText(), "0");
    // The value 1 stands for the level number being shown, and 2 for the countdown that takes its
    // place after a pick outside quick mode.
    EXPECT_EQ(page_->LevelCountDownAcitve(), 1);
}

TEST_F(QuizPageTest, AWrongPickCostsALifeReshufflesAndTheRightTitleIsFollowed) {
    UserInfo::NowLevel = 0;
    StartGame();
    // Four rounds take the lives from 5 down to 1. A fifth would reach 0, where a tap opens the
    // add-lives tip instead of picking a card.
    for (int round = 0; round < 4; ++round) {
        const std::string right = Item(UserInfo::NowLevelAnswer)->AnswerText();
        ASSERT_EQ(right, "茉莉花");
        // Takes card 2 when the right title is on card 1, and card 1 otherwise, so the pick is
        // wrong wherever the shuffle has put the right title.
        const int wrong = UserInfo::NowLevelAnswer == 1 ? 2 : 1;
        ASSERT_TRUE(ClickCard(wrong)) << lastClickFailure_;
        EXPECT_EQ(page_->isAllowEnterUerInfo, 2);
        // Stops just after the settlement at 0.5 s and inside the reveal, while the marks are
        // still visible. The next wait of 1.05 s carries it past the end of the reveal.
        Advance(0.5 + 0.05);
        EXPECT_TRUE(Item(wrong)->WrongActive()) << "only the picked card is marked";
        EXPECT_FALSE(Item(UserInfo::NowLevelAnswer)->WrongActive());
        EXPECT_EQ(Toast(), MainPage::kWrongAnswer);
        Advance(1.05);
        EXPECT_EQ(UserInfo::NowBlood, 4 - round);
        EXPECT_EQ(page_->BloodNum(), 4 - round);
        EXPECT_TRUE(page_->AnswerBtnActive()) << "the answers come back";
        EXPECT_EQ(Item(UserInfo::NowLevelAnswer)->AnswerText(), "茉莉花") << "NowLevelAnswer follows the right title";
        // The order after a shuffle is random, so the titles are compared as a multiset: none may
        // be lost or doubled.
        std::multiset<std::string> titles{Item(1)->AnswerText(), Item(2)->AnswerText(), Item(3)->AnswerText()};
        EXPECT_EQ(titles, (std::multiset<std::string>{"小星星", "茉莉花", "欢乐颂"}));
        for (int id = 1; id <= 3; ++id) EXPECT_FALSE(Item(id)->WrongActive());
        Advance(2.1);  // the toast goes away
    }
}

TEST_F(QuizPageTest, RepeatedTitlesLeaveTheRightAnswerOnTheLastEqualCard) {
    // Cards 1 and 3 carry the same title and the record names card 1 as the right one.
    ConfigInfo::MusicConfigList[0] = Record(1, "同一首", "别的歌", "同一首", 1);
    UserInfo::NowLevel = 0;
    StartGame();
    // After the shuffle the right card is found again by its title, and the last match wins. If
    // the equal titles land on cards 1 and 2 the answer is 2; if they land on 2 and 3 it is 3.
    page_->DisruptionAnswer();
    int last = 0;
    for (int id = 1; id <= 3; ++id)
        if (Item(id)->AnswerText() == "同一首") last = id;
    EXPECT_EQ(UserInfo::NowLevelAnswer, last);
}

TEST_F(QuizPageTest, ChangingThePickDuringTheCountdownSettlesTheLastOneWithoutRestart) {
    UserInfo::NowLevel = 2;  // record 3: answer 3
    StartGame();
    // Quick mode would settle the pick after half a second and leave no countdown in which to
    // change it.
    page_->SetQuickMode(false);
    ASSERT_TRUE(ClickCard(1)) << lastClickFailure_;
    EXPECT_EQ(page_->LevelCountDownAcitve(), 2);
    const double pickedAt = app_.GetTime().time;
    std::vector<std::string> shown{page_->CountNum()};
    bool switched = false;
    // The limit of 400 frames ends the loop even if the countdown never stops; the checks on the
    // shown numbers and the time would then fail.
    for (int i = 0; i < 400 && page_->CountTimer.Active(); ++i) {
        Frame();
        // Stores a number only when it differs from the last one, so the list holds each step of
        // the countdown once, however many frames it lasts.
        if (shown.back() != page_->CountNum()) shown.push_back(page_->CountNum());
        // Changes the pick once, 2 s into the countdown. If that restarted the timer, the
        // settlement would come at about 7 s instead of 5 and the numbers would begin again.
        if (!switched && app_.GetTime().time - pickedAt >= 2.0) {
            switched = true;
            ASSERT_TRUE(ClickCard(3)) << lastClickFailure_;
            EXPECT_EQ(page_->LastSelect, Item(3));
            EXPECT_FALSE(Item(1)->SelectAcitve());
            EXPECT_TRUE(Item(3)->SelectAcitve());
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"4", "3", "2", "1", "0"})) << "one countdown, not restarted";
    EXPECT_NEAR(app_.GetTime().time - pickedAt, 5.0, 0.05) << "settled 5 s after the first pick";
    EXPECT_TRUE(page_->Settling());
    // The last pick, card 3, is the right one, so the marks go to cards 1 and 2. Had the first
    // pick been settled, card 1 alone would be marked.
    EXPECT_TRUE(Item(1)->WrongActive());
    EXPECT_TRUE(Item(2)->WrongActive());
    EXPECT_FALSE(Item(3)->WrongActive()) << "a right pick marks the other two";
}

TEST_F(QuizPageTest, QuickModeKeepsTheLevelNumberAndSettlesHalfASecondAfterThePick) {
    UserInfo::NowLevel = 2;
    StartGame();
    ASSERT_TRUE(page_->QuickMode());
    ASSERT_TRUE(ClickCard(3)) << lastClickFailure_;
    EXPECT_EQ(page_->LevelCountDownAcitve(), 1);
    // The two waits stand on either side of the half second: 0.45 s is still too early, and 0.55 s
    // in all is past it.
    Advance(0.45);
    EXPECT_FALSE(page_->Settling());
    Advance(0.1);
    EXPECT_TRUE(page_->Settling());
    EXPECT_EQ(page_->LevelText(), "2");
    for (auto* rival : RandomAvatarMgr::Instance()->randomAvatarCollection) EXPECT_FALSE(rival->Alive) << "no rivals in quick mode";
}

TEST_F(QuizPageTest, RedPacketCaptionCountsTheSongsLeft) {
    struct Case {
        int progress;
        std::string caption;
    };
    // The caption counts the bar's maximum less the progress: 5 - 3 = 2 songs and 5 - 4 = 1 song.
    // At 5 nothing is left to count and the caption has its own wording, that passing this song
    // unlocks the packet.
    for (const Case& c : {Case{3, "还差2首解锁红包"}, Case{5, "通过本首解锁红包"}, Case{4, "还差1首解锁红包"}}) {
        UserInfo::RedProgress = c.progress;
        page_->SetRed();
        EXPECT_EQ(page_->RedEnvelopesSliderMax(), 5);
        EXPECT_EQ(page_->RedEnvelopesSlider(), c.progress);
        EXPECT_EQ(page_->RedEvelopesText(), c.caption) << c.progress;
    }
}

TEST_F(QuizPageTest, RedPacketBarWithoutConfigurationKeepsItsLength) {
    ConfigInfo::RedpocketConfigs.clear();
    // With no red-packet record to read the maximum from, the 8 set here must stay, which leaves 8
    // - 2 = 6 songs in the caption.
    UserInfo::RedMax = 8;
    UserInfo::RedProgress = 2;
    page_->SetRed();
    EXPECT_EQ(page_->RedEnvelopesSliderMax(), 8);
    EXPECT_EQ(page_->RedEvelopesText(), "还差6首解锁红包");
}

TEST_F(QuizPageTest, TheAidStrikesOneWrongAnswerOncePerAttemptThenAsksForTheVideo) {
    // The uses left are kept in the settings. The value is stored before StartGame, and the page
    // then begins with this 1 instead of the 3 it has when nothing is stored.
    engine::Settings().SetInt(SettingKeys::Opport, 1);
    UserInfo::NowLevel = 0;  // answer 2
    StartGame();             // hide mode: the video pays at once
    EXPECT_EQ(page_->Opportunity, 1);
    page_->RemoveWrongOnclick();
    EXPECT_EQ(page_->Opportunity, 0);
    EXPECT_EQ(page_->OpportCnt(), "0");
    // The fallback of -1 tells a stored 0 from a missing key: the spent use must be written to the
    // settings at once.
    EXPECT_EQ(engine::Settings().GetInt(SettingKeys::Opport, -1), 0);
    EXPECT_TRUE(Item(1)->HorizontalLineAcitve()) << "the first wrong card is struck";
    EXPECT_FALSE(Item(1)->BtnInteractabele());
    EXPECT_FALSE(Item(3)->HorizontalLineAcitve()) << "exactly one of the two";
    EXPECT_FALSE(ClickCard(1)) << "a struck card takes no tap";

    // The limit of one aid per attempt is checked before the uses left. Otherwise this call, with
    // 0 uses, would go to the video, which in hide mode pays at once, and the count would rise.
    page_->RemoveWrongOnclick();
    EXPECT_EQ(Toast(), MainPage::kAidOncePerRound);
    EXPECT_EQ(page_->Opportunity, 0);

    ASSERT_TRUE(ClickCard(3)) << lastClickFailure_;  // wrong: the aid is free again
    SettleAndReveal();
    EXPECT_FALSE(page_->isRemovedWrong);
    page_->RemoveWrongOnclick();  // no uses left: the video, which grants three, one taken now
    EXPECT_EQ(page_->Opportunity, 2);
    EXPECT_EQ(engine::Settings().GetInt(SettingKeys::Opport, -1), 2);
    EXPECT_TRUE(page_->isRemovedWrong);
}

TEST_F(QuizPageTest, TheAidIsIgnoredWhileTheAnswersAreHiddenOrSettling) {
    UserInfo::NowLevel = 0;
    StartGame();
    ASSERT_TRUE(ClickCard(2)) << lastClickFailure_;
    // At 0.55 s the pick is being judged and the cards are still up. One more second ends the
    // reveal and the answers are gone. The aid must do nothing in either state, so the count stays
    // at 3.
    Advance(0.55);
    ASSERT_TRUE(page_->Settling());
    page_->RemoveWrongOnclick();
    EXPECT_EQ(page_->Opportunity, 3) << "no use spent while the pick is judged";
    Advance(1.0);
    ASSERT_FALSE(page_->AnswerBtnActive());
    page_->RemoveWrongOnclick();
    EXPECT_EQ(page_->Opportunity, 3) << "nor while the answers are hidden";
    EXPECT_FALSE(page_->isRemovedWrong);
}

TEST_F(QuizPageTest, RestoreTimerShowsMinutesAndSecondsAndAddsALife) {
    UserInfo::NowBlood = 4;  // one below the cap; the server's next restore is 125 s away
    StartGame();
    EXPECT_EQ(page_->AddBloodTime(), "2:05");
    // Goes forward in larger steps to cover the two minutes. 60 s leave 65 of the 125, shown as
    // 1:05, and the 65.1 s that follow pass the moment of the restore.
    Advance(60, 0.25);
    EXPECT_EQ(page_->AddBloodTime(), "1:05");
    Advance(65.1, 0.25);
    EXPECT_EQ(UserInfo::NowBlood, 5);
    EXPECT_EQ(page_->BloodNum(), 5);
    EXPECT_EQ(page_->AddBloodTime(), "") << "full lives show no time";
    // The restored life brings the player to the cap of 5, so no further restore is due and the
    // timer must stop.
    EXPECT_FALSE(page_->CheckTimer.Active());
}

TEST_F(QuizPageTest, RestoreTimeFormatTable) {
    struct Case {
        int seconds;
        const char* text;
    };
    // Minutes are written without a leading zero and seconds with two digits, so 65 gives 1:05. A
    // time already past, such as -3, shows as 0:00 and not as a negative number.
    for (const Case& c : {Case{0, "0:00"}, Case{5, "0:05"}, Case{65, "1:05"}, Case{300, "5:00"}, Case{3599, "59:59"}, Case{-3, "0:00"}})
        EXPECT_EQ(MainPage::FormatRestore(c.seconds), c.text) << c.seconds;
}

TEST_F(QuizPageTest, LivesAtOrAboveTheCapRunNoTimer) {
    // 5 is the cap itself and 7 lies above it; lives above the cap must not set off a restore
    // either.
    for (int lives : {5, 7}) {
        UserInfo::NowBlood = lives;
        page_->CheckAddHpTimer(true);
        EXPECT_FALSE(page_->CheckTimer.Active()) << lives;
        EXPECT_EQ(page_->AddBloodTime(), "") << lives;
    }
}

TEST_F(QuizPageTest, AnOverdueFirstRestoreFiresAtTheNextFrame) {
    UserInfo::NowBlood = 3;
    // The restore was due 40 s ago by the server's clock.
    UserInfo::AddHpTime = UserInfo::ServerTime.AddSeconds(-40);
    StartGame();
    Frame();
    EXPECT_EQ(UserInfo::NowBlood, 4) << "the overdue life came at once";
    // The 40 s are not taken off the next period, which would otherwise show 4:20.
    EXPECT_EQ(page_->AddBloodTime(), "5:00") << "the next period is a full restore time";
}

TEST_F(QuizPageTest, AddingThreeLivesStopsAtTheCapAndStopsTheTimer) {
    UserInfo::NowBlood = 3;
    StartGame();
    ASSERT_TRUE(page_->CheckTimer.Active());
    // 3 + 3 would make 6, so the sum is cut to the cap of 5, and reaching the cap also ends the
    // running restore timer.
    page_->AddBlood(3);
    EXPECT_EQ(UserInfo::NowBlood, 5);
    EXPECT_FALSE(page_->CheckTimer.Active());
}

TEST_F(QuizPageTest, WithNoLivesATapOpensTheTipAndSelectsNothing) {
    UserInfo::NowBlood = 0;
    StartGame();
    ASSERT_TRUE(ClickCard(1)) << lastClickFailure_;
    EXPECT_TRUE(page_->AddHpTipActive());
    // The tap must leave no trace in any of the three places that know about a selection: the
    // page, the collection and the card. A trace left there could count as a pick once lives are
    // back.
    EXPECT_EQ(page_->LastSelect, nullptr);
    EXPECT_EQ(page_->AnswerBtnCollection().SelectedItem, nullptr);
    EXPECT_FALSE(Item(1)->IsSelect());
    Advance(0.3);
    EXPECT_EQ(Find("Main/MainPage/AddHpTip/Panel")->LocalScale().x, 1.0f) << "the panel grew in";
    ASSERT_TRUE(gui_->Events().ClickElement("Main/MainPage/AddHpTip/Panel/Watch"));
    EXPECT_FALSE(page_->AddHpTipActive()) << "the tip closes at once";
    EXPECT_EQ(UserInfo::NowBlood, 3) << "hide mode: the video pays at once";
}

TEST_F(QuizPageTest, UserInfoButtonTellsWhyItWaits) {
    UserInfo::NowLevel = 1;  // the tutorial level
    StartGame();
    // The value 1 means that the guide has to be followed first, and 2 that a settlement is
    // awaited. The button picks its toast by this value.
    EXPECT_EQ(page_->isAllowEnterUerInfo, 1);
    EXPECT_TRUE(GuidePage::Instance()->IsShowed());
    page_->UserInfoOnclick();
    EXPECT_EQ(Toast(), MainPage::kFollowGuide);
    // Lets the first toast go away, so that the next check sees the one for the settlement.
    Advance(2.5);
    ASSERT_TRUE(ClickCard(UserInfo::NowLevelAnswer)) << lastClickFailure_;
    EXPECT_FALSE(GuidePage::Instance()->IsShowed()) << "the pick hides the finger";
    page_->UserInfoOnclick();
    EXPECT_EQ(Toast(), MainPage::kWaitSettlement);
}

TEST_F(QuizPageTest, TheFingerPointsBelowTheRightCard) {
    UserInfo::NowLevel = 1;  // record 2: answer 1
    StartGame();
    EXPECT_EQ(GuidePage::Instance()->Finger->AnchoredPosition(), engine::Vector2(0, -20));
}

TEST_F(QuizPageTest, TheHideAllMessageLeavesTheQuizScreenAlone) {
    StartGame();
    // Sends both hiding messages, the general one and the one keyed to this page. The quiz screen
    // has to stay up through both.
    engine::Bus().Broadcast(Constant::MSG_DisaleAllRootUI);
    engine::Bus().Broadcast(MainPage::HidenUIKey());
    Frame();
    EXPECT_TRUE(Find("Main/MainPage")->ActiveSelf());
    EXPECT_TRUE(page_->AnswerBtnActive());
    EXPECT_EQ(UIRoot<MainPage>::instance, nullptr) << "the quiz page is no registered page";
}

TEST_F(QuizPageTest, ARepeatedLoginDoesNotDoubleTheTapsOrStartTheSongAgain) {
    UserInfo::NowLevel = 2;
    StartGame();
    game_->IsReload = true;  // what the login handler sets on a second login
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    Frame();
    EXPECT_FALSE(game_->IsReload) << "cleared by the level start";
    int starts = 0;
    // Counts level changes over one more login message. If the earlier message had left a second
    // handler behind, the count would be 2.
    auto h = engine::Bus().AddListener(Constant::MSG_LevelChanged, [&starts](int32_t) { ++starts; });
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    EXPECT_EQ(starts, 1);
    engine::Bus().RemoveListener(h);
    int picks = 0;
    // The address of the counter serves as the key under which this handler is added and, at the
    // end, removed.
    page_->AnswerBtnCollection().OnItemSelect.Add(&picks, [&picks](UIBinding::ItemContext*) { ++picks; });
    ASSERT_TRUE(ClickCard(1)) << lastClickFailure_;
    EXPECT_EQ(picks, 1);
    // The pick itself costs nothing; the life is taken at the settlement. A tap handled twice
    // would leave 3 lives there instead of 4.
    EXPECT_EQ(UserInfo::NowBlood, 5);
    SettleAndReveal();
    EXPECT_EQ(UserInfo::NowBlood, 4) << "one life, not two";
    page_->AnswerBtnCollection().OnItemSelect.Remove(&picks);
}

TEST_F(QuizPageTest, ClearingTheSelectionPicksNothing) {
    StartGame();
    // Clears the selection first with nothing selected and later with card 1 selected. The null
    // item that arrives in both cases must be passed over, which the kept LastSelect shows.
    page_->AnswerBtnCollection().Select(nullptr);
    page_->AnswerBtnCollection().Select(Item(1));
    page_->AnswerBtnCollection().Select(nullptr);
    EXPECT_EQ(page_->LastSelect, Item(1)) << "a cleared selection is no pick";
}

}  // namespace

namespace {

TEST_F(QuizPageTest, PassingALevelCountsTheRedPacketBarAndStartsTheNextLevel) {
    struct Case {
        int progress, max, adRed;
        int progressAfter, adRedAfter;
    };
    StartGame();
    // A bar below its maximum goes up by one. At the maximum it starts again at 1 and AdRedCount
    // rises. Progress 7 of 5 also gives 1, so whatever lies above the maximum is not carried over.
    for (const Case& c : {Case{3, 5, 0, 4, 0}, Case{5, 5, 0, 1, 1}, Case{7, 5, 2, 1, 3}}) {
        UserInfo::RedProgress = c.progress;
        UserInfo::RedMax = c.max;
        UserInfo::AdRedCount = c.adRed;
        const int32_t level = UserInfo::NowLevel;
        int starts = 0;
        // Counts just those starts that also ask for the song. StartGame without an argument means
        // hide mode, where no page waits for the player, so the start falls inside PassLevel.
        auto h = engine::Bus().AddListener(Constant::MSG_StartLevel, [&starts](bool play) { starts += play ? 1 : 0; });
        game_->PassLevel();
        engine::Bus().RemoveListener(h);
        EXPECT_EQ(UserInfo::NowLevel, level + 1);
        EXPECT_EQ(UserInfo::RedProgress, c.progressAfter) << c.progress;
        EXPECT_EQ(UserInfo::AdRedCount, c.adRedAfter) << c.progress;
        EXPECT_EQ(starts, 1) << "the next level starts with its song";
        EXPECT_EQ(page_->LevelText(), std::to_string(level + 1));
    }
}

}  // namespace

namespace {

// Hide mode is the plain song quiz: the shortcuts to cash, the roulette, the cash-out activity and
// the aid's video go; the sign-in and the aid stay.
TEST_F(QuizPageTest, HideModeShowsOnlyTheShortcutsWithoutCashOrAds) {
    struct Case {
        const char* path;
        bool shownInHideMode;
    };
    const Case cases[] = {
        {"LeftShortcuts/Sign", true},           {"LeftShortcuts/CashMission", false}, {"RightBottom/FreePhone", false},
        {"RightBottom/TimeExchange", false},   {"Aid", true},                        {"Aid/Video", false},
    };
    // Runs with ads first and in hide mode second, on the same scene. The second round therefore
    // shows that shortcuts already on screen are taken away again.
    for (bool hide : {false, true}) {
        StartGame(hide);
        for (const Case& c : cases) {
            engine::Element* e = Find(std::string("Main/MainPage/") + c.path);
            ASSERT_NE(e, nullptr) << c.path;
            EXPECT_EQ(e->ActiveSelf(), hide ? c.shownInHideMode : true) << c.path << (hide ? " in hide mode" : " with ads");
        }
    }
}

}  // namespace
