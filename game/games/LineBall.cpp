/*
 * Writes a group of numbers onto a row of ball labels and, for a finished draw, tints the balls
 * that matched. Both setters collect the labels first, so a row works even when it is filled
 * before Awake has run.
 */
#include "game/games/LineBall.h"

#include "engine/gui/Image.h"
#include "engine/gui/Text.h"

#include <algorithm>
#include <string>

const engine::meta::TypeInfo& LineBall::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<LineBall, engine::Component>("LineBall")
                                 .Field("Red", &LineBall::Red)
                                 .Field("Blue", &LineBall::Blue)
                                 .Field("White", &LineBall::White);
    return type;
}

void LineBall::Awake() { CollectTexts(); }

void LineBall::CollectTexts() {
    if (!LineTexts.empty()) return;
    // Each ball is a child with its image and a text child of its own.
    for (engine::Element* ball : element()->Children())
        if (auto* t = ball->GetComponentInChildren<engine::gui::Text>(true)) LineTexts.push_back(t);
}

void LineBall::SetLineBall_2(const std::vector<int32_t>& list) {
    CollectTexts();
    for (size_t i = 0; i < LineTexts.size(); ++i)
        if (LineTexts[i]) LineTexts[i]->SetText(i < list.size() ? std::to_string(list[i]) : "?");
}

void LineBall::SetLineBall_3(const std::vector<int32_t>& ballList, const std::vector<int32_t>* winList) {
    CollectTexts();
    // The marks start afresh on each call, but a tint already applied is not taken back;
    // LotteryCtrl::CreatWinBall therefore fills new rows.
    marked_.assign(6, false);
    if (winList && !winList->empty()) {
        std::vector<int32_t> wins = *winList;
        // The extra number is settled first and removed, so it is not compared with the five lucky
        // ones. With balls 3 8 12 27 41 6 and wins 8 41 6, the 6 marks index 5, then 8 and 41 mark
        // indexes 1 and 4.
        if (ballList.size() >= 6 && wins.back() == ballList[5]) {
            marked_[5] = true;
            wins.pop_back();
        }
        for (int32_t w : wins)
            for (size_t i = 0; i < 5 && i < ballList.size(); ++i)
                if (ballList[i] == w) marked_[i] = true;
    }
    SetLineBall_2(ballList);
    for (size_t i = 0; i < LineTexts.size() && i < 6; ++i) {
        if (!marked_[i] || !LineTexts[i]) continue;
        // The ball's image sits on the parent of its text.
        engine::Element* parent = LineTexts[i]->element()->Parent();
        if (auto* image = parent ? parent->GetComponent<engine::gui::Image>() : nullptr) {
            image->SetSprite(White);
            image->SetColor(WinTint);
        }
    }
}
