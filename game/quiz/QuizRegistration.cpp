/*
 * Registers the component types of the quiz screen with the engine's registry, so it has to run
 * before a scene that uses them is loaded; a new quiz component needs its own line here.
 */
#include "game/quiz/QuizRegistration.h"

#include "engine/scene/Component.h"
#include "game/quiz/AnswerItemTween.h"
#include "game/quiz/GuidePage.h"
#include "game/quiz/MainPage.h"
#include "game/quiz/PlayerFigure.h"
#include "game/quiz/RandomAvatarMgr.h"
#include "game/quiz/RunTipPage.h"

void RegisterQuizComponents() {
    engine::ComponentRegistry::Register<MainPage>();
    engine::ComponentRegistry::Register<GuidePage>();
    engine::ComponentRegistry::Register<AnswerItemTween>();
    engine::ComponentRegistry::Register<PlayerFigure>();
    engine::ComponentRegistry::Register<RandomAvatarItem>();
    engine::ComponentRegistry::Register<RandomAvatarMgr>();
    engine::ComponentRegistry::Register<RunTipPage>();
}
