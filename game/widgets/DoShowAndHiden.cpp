/*
 * Switches two lists of elements on and off and then notifies listeners; Do is registered by name
 * so that scene events can call it.
 */
#include "game/widgets/DoShowAndHiden.h"

#include "engine/scene/Element.h"

using engine::meta::TypeInfo;

const TypeInfo& DoShowAndHiden::StaticType() {
    static const auto type = TypeInfo::Make<DoShowAndHiden, engine::Component>("DoShowAndHiden")
        .Field("Shows", &DoShowAndHiden::Shows)
        .Field("Hidens", &DoShowAndHiden::Hidens)
        .Field("onComplete", &DoShowAndHiden::onComplete)
        .Method("Do", &DoShowAndHiden::Do);
    return type;
}

void DoShowAndHiden::Do() {
    for (engine::Element* e : Shows)
        if (e && !e->IsDestroyed()) e->SetActive(true);
    // Hiding comes second, so an element in both lists ends up inactive.
    for (engine::Element* e : Hidens)
        if (e && !e->IsDestroyed()) e->SetActive(false);
    onComplete.Invoke();
}
