/*
 * Steps through sprites on the fixed update and reports progress through events. FixedUpdate
 * gathers time in TimeNow, advances CurrIndedx once a frame's time is up and lets ChangeSprite
 * either show the new frame or end the run. StartWay decides whether Awake, OnEnable or Start
 * begins playing; otherwise code or a scene event calls Play.
 */
#include "game/widgets/FrameAni.h"

#include "engine/base/App.h"
#include "engine/gui/Image.h"

using engine::meta::TypeInfo;

const TypeInfo& FrameAni::StaticType() {
    static const auto type = TypeInfo::Make<FrameAni, engine::Component>("FrameAni")
        .Field("Target", &FrameAni::Target)
        .Field("Target2", &FrameAni::Target2)
        .Field("Frames", &FrameAni::Frames)
        .Field("AniTime", &FrameAni::AniTime)
        .Field("Loop", &FrameAni::Loop)
        .Field("StartWay", &FrameAni::StartWay)
        .Field("onAniEnd", &FrameAni::onAniEnd)
        .Field("onCurrLoopEnd", &FrameAni::onCurrLoopEnd)
        .Field("onFrameChenged", &FrameAni::onFrameChenged)
        .Field("CurrIndedx", &FrameAni::CurrIndedx)
        .Field("TimeNow", &FrameAni::TimeNow)
        .Accessor<FrameAni>("FrameSpeed", [](FrameAni& f) { return f.FrameSpeed(); })
        .Accessor<FrameAni>("Playing", [](FrameAni& f) { return f.Playing(); }, [](FrameAni& f, bool on) { f.SetPlaying(on); })
        .Accessor<FrameAni>("FrameLength", [](FrameAni& f) { return f.FrameLength(); })
        .Accessor<FrameAni>("LastFrame", [](FrameAni& f) { return f.LastFrame(); })
        .Method("Play", &FrameAni::Play)
        .Method("SetFrame", &FrameAni::SetFrame)
        .Method("SetStart", &FrameAni::SetStart)
        .Method("ChangeSprite", &FrameAni::ChangeSprite);
    return type;
}

float FrameAni::FrameSpeed() {
    // A negative value marks the speed as not yet worked out. An AniTime of 0.6 over 4 frames
    // gives 0.15 seconds each; later changes to either leave the stored result as it is.
    if (frameSpeed < 0) {
        const float pass = AniTime == 0 ? 1.0f : AniTime;
        frameSpeed = Frames.empty() ? pass : pass / static_cast<float>(Frames.size());
    }
    return frameSpeed;
}

// Unlike Play, this keeps CurrIndedx, so playback resumes at the current frame with its full time
// ahead.
void FrameAni::SetPlaying(bool on) {
    playing = on;
    TimeNow = 0;
}

void FrameAni::Play() {
    TimeNow = 0;
    playing = true;
    CurrIndedx = 0;
    SetFrame();
}

void FrameAni::Show(const engine::gfx::Sprite* sprite) {
    if (Target && !Target->IsDestroyed()) Target->SetSprite(sprite);
    if (Target2 && !Target2->IsDestroyed()) Target2->SetSprite(sprite);
}

void FrameAni::SetFrame() {
    if (CurrIndedx < 0 || CurrIndedx >= FrameLength()) return;
    Show(Frames[static_cast<size_t>(CurrIndedx)]);
    onFrameChenged.Invoke(CurrIndedx);
}

void FrameAni::SetCurrFrame(int32_t index) {
    // LastFrame gives -1 for an empty sequence, so passing its result here is harmless.
    if (index == -1) return;
    CurrIndedx = index;
    SetFrame();
}

void FrameAni::SetStart() {
    CurrIndedx = 0;
    SetFrame();
}

void FrameAni::ChangeSprite() {
    if (Frames.empty()) return;
    if (CurrIndedx < FrameLength()) {
        SetFrame();
        return;
    }
    // Past the last frame of a sequence that does not loop: the end is told once and the
    // sequence stops on its last frame.
    if (!Loop) {
        // Cleared before the event, so that a listener calling Play starts a new run that stays
        // on.
        playing = false;
        onAniEnd.Invoke();
    }
    onCurrLoopEnd.Invoke();
}

void FrameAni::Awake() {
    if (StartWay == TweenerStartWay::Creation) Play();
}

void FrameAni::OnEnable() {
    if (StartWay == TweenerStartWay::Activation) Play();
}

void FrameAni::Start() {
    // Calls Show directly, so the initial picture appears without firing onFrameChenged.
    if (CurrIndedx >= 0 && CurrIndedx < FrameLength()) Show(Frames[static_cast<size_t>(CurrIndedx)]);
    if (StartWay == TweenerStartWay::FirstFrame) Play();
}

void FrameAni::FixedUpdate() {
    if (!playing) return;
    const engine::App* app = engine::App::Current();
    TimeNow += app ? static_cast<float>(app->GetTime().fixedDeltaTime) : 0.02f;
    // Time is counted in whole steps and restarts at 0 after each frame: at 0.15 seconds per frame
    // and steps of 0.02, a frame lasts 8 steps, or 0.16 seconds.
    if (TimeNow < FrameSpeed()) return;
    ++CurrIndedx;
    if (CurrIndedx >= FrameLength() && Loop) {
        // Wrapping before ChangeSprite shows frame 0 in this same step; onCurrLoopEnd listeners
        // run just before it appears.
        CurrIndedx = 0;
        onCurrLoopEnd.Invoke();
    }
    ChangeSprite();
    TimeNow = 0;
}
