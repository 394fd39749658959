// The quiz page on the game's own scene: cards from the level record, picks through the pointer,
// the countdown, the judgement and its reveal, lives, the aid, the red-packet caption.
#include "tests/game/quiz/QuizScreen.h"

#include "engine/gui/Text.h"
#include "game/ui/ElementBindings.h"

using quiz_test::QuizScreen;

namespace {

class QuizPageTest : public QuizScreen {};

TEST_F(QuizPageTest, CardsShowTheRecordInOrderWithTheSecondRight) {
    UserInfo::NowLevel = 0;  // record 1: answer 2
    StartGame();
    EXPECT_EQ(Titles(), "小星星|茉莉花|欢乐颂");
    EXPECT_EQ(UserInfo::NowLevelAnswer, 2);
    EXPECT_TRUE(page_->AnswerBtnActive());
    auto* title = Find("Main/MainPage/AnswerArea/AnswerList/" + CardName(2) + "/Title")->GetComponent<engine::gui::Text>();
    EXPECT_EQ(title->text(), "茉莉花");
    EXPECT_EQ(page_->LevelText(), "0");
}

}  // namespace
