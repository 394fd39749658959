/*
 * Runs a scale animation as a chain of callbacks. Play restarts the forward leg; when a leg
 * completes, ToTweenerEnd or BackTweenerEnd looks at runer and either restarts a leg or calls
 * EndRun. EndRun waits out the delay and TimerDo then sets the final scale and fires onComplete.
 * Awake, OnEnable and Start each begin a run only for their own StartWay.
 */
#include "game/widgets/TweenScale.h"

#include "engine/scene/Element.h"

using engine::Tween;
using engine::Vector3;
using engine::meta::TypeInfo;

const TypeInfo& TweenScale::StaticType() {
    static const auto type = TypeInfo::Make<TweenScale, engine::Component>("TweenScale")
        .Field("Traget", &TweenScale::Traget)
        .Field("StartScale", &TweenScale::StartScale)
        .Field("EndScale", &TweenScale::EndScale)
        .Field("TweenEndScale", &TweenScale::TweenEndScale)
        .Field("ease", &TweenScale::ease)
        .Field("Duration", &TweenScale::Duration)
        .Field("TweenEndScaleDelay", &TweenScale::TweenEndScaleDelay)
        .Field("runer", &TweenScale::runer)
        .Field("StartWay", &TweenScale::StartWay)
        .Field("onComplete", &TweenScale::onComplete)
        .Method("Play", &TweenScale::Play)
        .Method("ToTweenerEnd", &TweenScale::ToTweenerEnd)
        .Method("BackTweenerEnd", &TweenScale::BackTweenerEnd)
        .Method("TimerDo", &TweenScale::TimerDo)
        .Method("SetTweenEndScale", &TweenScale::SetTweenEndScale);
    return type;
}

// Auto-kill is off so that a finished leg can be restarted. The end points are copied here and To
// and Back reuse an active leg, so a later change to StartScale or EndScale does not reach it.
Tween TweenScale::MakeLeg(Vector3 from, Vector3 to_, void (TweenScale::*onEnd)()) {
    Tween leg = engine::TweenVector3(from, to_, Duration, [this](Vector3 s) { SetScale(s); }, this)
                    .SetEase(ease)
                    .SetAutoKill(false)
                    .OnComplete([this, onEnd] { (this->*onEnd)(); });
    leg.Pause();
    return leg;
}

Tween& TweenScale::To() {
    if (!to.Active()) to = MakeLeg(StartScale, EndScale, &TweenScale::ToTweenerEnd);
    return to;
}

Tween& TweenScale::Back() {
    if (!back.Active()) back = MakeLeg(EndScale, StartScale, &TweenScale::BackTweenerEnd);
    return back;
}

void TweenScale::Play() {
    // Both legs write the same scale, so a backward leg still under way has to stop before the
    // forward one starts.
    if (to.Active()) to.Pause();
    if (back.Active()) back.Pause();
    To().Restart();
}

void TweenScale::ToTweenerEnd() {
    switch (runer) {
        case TweenerType::Normal: EndRun(); break;
        case TweenerType::Once: Back().Restart(); break;
        // Each restart begins at StartScale again, so the scale jumps there from EndScale.
        case TweenerType::Loop: To().Restart(); break;
        case TweenerType::Yoyo: Back().Restart(); break;
    }
}

void TweenScale::BackTweenerEnd() {
    switch (runer) {
        case TweenerType::Once: EndRun(); break;
        case TweenerType::Yoyo: To().Restart(); break;
        case TweenerType::Normal:
        case TweenerType::Loop: break;
    }
}

void TweenScale::EndRun() {
    // Replaces a delay still pending, so that it does not finish the run a second time.
    if (timer.Active()) timer.Kill();
    if (TweenEndScaleDelay <= 0) {
        TimerDo();
        return;
    }
    // A tween that changes nothing, as a pause before the final scale.
    timer = engine::TweenFloat(0, 1, TweenEndScaleDelay, nullptr, this).OnComplete([this] { TimerDo(); });
}

void TweenScale::TimerDo() {
    // TimerDo can also be called directly by name; killing the pending delay keeps it from firing
    // onComplete again.
    if (timer.Active()) timer.Kill();
    timer = {};
    // The final scale is set first, so onComplete handlers already find it in place.
    SetTweenEndScale();
    onComplete.Invoke();
}

void TweenScale::SetScale(Vector3 scale) {
    if (Traget && !Traget->IsDestroyed()) Traget->SetLocalScale(scale);
}

void TweenScale::SetTweenEndScale() { SetScale(TweenEndScale); }

void TweenScale::Awake() {
    // Needed before Play, because SetScale silently skips a null Traget.
    if (!Traget) Traget = element();
    if (StartWay == TweenerStartWay::Creation) Play();
}

void TweenScale::OnEnable() {
    if (StartWay == TweenerStartWay::Activation) Play();
}

void TweenScale::Start() {
    if (StartWay == TweenerStartWay::FirstFrame) Play();
}

void TweenScale::OnDisable() {
    if (to.Active()) to.Pause();
    if (back.Active()) back.Pause();
}

void TweenScale::OnDestroy() {
    to.Kill();
    back.Kill();
    timer.Kill();
    // The tweens' callbacks capture this, so none may outlive the widget.
    engine::KillTweens(this);
}
