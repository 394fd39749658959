/*
 * Runs the prize wheel from the button to the result. GetBtn posts the spin, going through AdMgr
 * when there is one; CallBack books the prize that the server names and starts a tween towards its
 * angle. SetRotation turns the wheel and ticks along the way, and OnComplete shows the prize and
 * refreshes the totals on screen. The outcome is fixed before the wheel moves, so the turning only
 * presents it. Both sounds are synthesised in memory by AddTone.
 */
#include "game/games/RoulettePage.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/gui/Image.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/DataUtil.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/TipsPage.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/SimpleRotate.h"
#include "game/widgets/VesselRefresh.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {
void SetActive(engine::Element* e, bool on) {
    if (e) e->SetActive(on);
}

// Gives 0 while no configuration is loaded, which RefreshShards treats as nothing to collect.
int32_t NeedShards() { return ConfigInfo::LotteryConfig ? ConfigInfo::LotteryConfig->Need_Phone_Shard : 0; }

std::string Format1(const char* before, int64_t value, const char* after = "") {
    return std::string(before) + std::to_string(value) + after;
}

constexpr int kRate = 48000;

// A decaying sine burst with a little noise-free overtone: enough for a tick or a chime note.
// The envelope and the two partials advance by one multiplication a sample (a decay factor and
// a rotating phasor and its square) instead of an exp and two sines.
void AddTone(std::vector<float>& pcm, double start, double length, double freq, double decay, float gain) {
    const auto first = static_cast<size_t>(start * kRate);
    const auto count = static_cast<size_t>(length * kRate);
    // The buffer only grows, filled with silence, so samples of earlier tones stay and a new tone
    // may overlap them.
    if (pcm.size() < first + count) pcm.resize(first + count, 0.f);
    const double step = 2 * std::numbers::pi * freq / kRate;
    // Multiplying by this unit number turns the phasor by one sample's angle; its imaginary part
    // is then the sine of the tone.
    const std::complex<double> turn(std::cos(step), std::sin(step));
    // The per-sample factor multiplies up to exp(-decay) over one second. The tick, with decay 90
    // and 0.05 seconds, thus ends at about 1 percent of its level.
    const double fall = std::exp(-decay / kRate);
    std::complex<double> phasor(1.0, 0.0);
    double env = 1.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Squaring the phasor doubles its angle, which gives the octave above at 0.3 of the
        // strength.
        const double s = phasor.imag() + 0.3 * (phasor * phasor).imag();
        // The min term fades the tone in over its first 0.5 milliseconds, which is 24 samples.
        // Adding instead of assigning mixes it with what is already there.
        pcm[first + i] += static_cast<float>(gain * env * std::min(1.0, t * 2000.0) * s);
        phasor *= turn;
        env *= fall;
    }
}
}  // namespace

const engine::meta::TypeInfo& RoulettePage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<RoulettePage, UIRoot<RoulettePage>>("RoulettePage")
                                 .Field("Roulette", &RoulettePage::Roulette)
                                 .Field("Angles", &RoulettePage::Angles)
                                 .Field("Times", &RoulettePage::Times)
                                 .Field("Secondes", &RoulettePage::Secondes)
                                 .Field("ease", &RoulettePage::ease)
                                 .Field("rotate", &RoulettePage::rotate)
                                 .Field("Tip", &RoulettePage::Tip)
                                 .Field("Getted", &RoulettePage::Getted)
                                 .Field("TargetImage", &RoulettePage::TargetImage)
                                 .Field("PrizeSprites", &RoulettePage::PrizeSprites)
                                 .Field("Progress", &RoulettePage::Progress)
                                 .Field("Free", &RoulettePage::Free)
                                 .Field("ADFree", &RoulettePage::ADFree)
                                 QUIZ_PROPERTY_FIELD(RoulettePage, TextProc)
                                 QUIZ_PROPERTY_FIELD(RoulettePage, EndRouletteTimes)
                                 QUIZ_PROPERTY_FIELD(RoulettePage, ShowImageIndex)
                                 QUIZ_PROPERTY_FIELD(RoulettePage, GettedContent)
                                 QUIZ_PROPERTY_FIELD(RoulettePage, PhoneIcon)
                                 QUIZ_PROPERTY_FIELD(RoulettePage, PhoneName)
                                 QUIZ_PROPERTY_FIELD(RoulettePage, RouletteImage)
                                 .Method("GetBtn", &RoulettePage::GetBtn)
                                 .Method("OpenTip", &RoulettePage::OpenTip)
                                 .Method("CloseTip", &RoulettePage::CloseTip)
                                 .Method("CloseGetted", &RoulettePage::CloseGetted)
                                 .Method("Address", &RoulettePage::Address);
    return type;
}

void RoulettePage::Awake() {
    UIRoot<RoulettePage>::Awake();
    VesselRefresh::FillFromTags(*this);
    SetPhoneIcon(0);
    SetPhoneName(0);
    SetRouletteImage(0);
}

// The tween's callbacks hold this page, so they are stopped before the base class takes it down.
void RoulettePage::OnDestroy() {
    tweener.Kill();
    engine::KillTweens(this);
    UIRoot<RoulettePage>::OnDestroy();
}

// Writes the count and the bar from the same two values: 12 of 30 shards reads "12/30" and fills
// 0.4 of the bar. More shards than needed stop at a full bar.
void RoulettePage::RefreshShards() {
    const int32_t need = NeedShards();
    SetTextProc(std::to_string(UserInfo::PhoneShard) + "/" + std::to_string(need));
    // Nothing to collect counts as complete (and never divides by zero).
    const float value = need > 0 ? std::clamp(static_cast<float>(UserInfo::PhoneShard) / need, 0.f, 1.f) : 1.f;
    if (Progress) Progress->SetValue(value);
}

void RoulettePage::RefreshCounts() {
    const int32_t budget = ConfigInfo::LotteryConfig ? ConfigInfo::LotteryConfig->Lottery_Count : 0;
    // With a budget of 10 and 3 spins used the label shows 7; a count above the budget shows 0,
    // not a negative number.
    SetEndRouletteTimes(std::to_string(std::max(0, budget - UserInfo::LastLotteryCount)));
    SetActive(ADFree, UserInfo::LastLotteryCount > 0);
    SetActive(Free, UserInfo::LastLotteryCount <= 0);
}

// Prepares the page before it is seen: popups closed and numbers current. The effects switched off
// here are switched on again in OnUIHiden, so the two broadcasts belong together.
void RoulettePage::OnUIShowBefor() {
    engine::Bus().Broadcast(Constant::MSG_SetFxActive, false);
    SetActive(Tip, false);
    SetActive(Getted, false);
    RefreshShards();
    RefreshCounts();
    // The page's two sounds are made the first time it opens, not while the scene loads.
    if (!Clip) Clip = MakeTickClip();
    if (!ClipGetted) ClipGetted = MakePrizeClip();
}

// Turns the tap away when the day's spins are used up or a spin is still under way; each refusal
// tells the player why.
void RoulettePage::GetBtn() {
    if (UserInfo::LastLotteryCount >= DailySpins) {
        TipsPage::ShowTip("今日抽奖次数用完");
        return;
    }
    if (Spinning() || requesting_) {
        TipsPage::ShowTip("请等待之前的抽奖结束");
        return;
    }
    AdMgr* ads = AdMgr::Instance();
    auto spin = [this] {
        // Checked again because an ad may lie between the tap and this call, and another spin may
        // have begun in the meantime.
        if (requesting_ || Spinning()) return;
        requesting_ = true;
        HttpHandler::PostRequest(
            "/game/lottery", {},
            [this](const nlohmann::json& data) {
                // Cleared before CallBack, so an answer without a prize leaves the button usable
                // again.
                requesting_ = false;
                CallBack(data);
            },
            HttpHandler::RefusalCallback([this](const std::string& msg) {
                requesting_ = false;
                TipsPage::ShowTip(msg);
            }));
    };
    if (ads) ads->RouleRewardAD(spin);
    else spin();
}

// Prize ids start at 1, so id 3 reads Angles[2]. Times full turns are taken off: an angle of 45
// with Times 5 gives -1755, and the wheel runs towards negative angles.
float RoulettePage::TargetAngle(int32_t lotteryId) const {
    const float turns = -360.f * static_cast<float>(Times);
    if (lotteryId < 1 || static_cast<size_t>(lotteryId) > Angles.size()) {
        engine::log::Error("roulette prize id {} has no wheel angle ({} slots); the wheel turns whole turns", lotteryId,
                           Angles.size());
        // Ends on the angle the wheel has now, so an unknown id still spins but points to no new
        // prize.
        return (Roulette ? std::fmod(Roulette->Rotation(), 360.f) : 0.f) + turns;
    }
    return Angles[static_cast<size_t>(lotteryId - 1)] + turns;
}

// Credits the prize at once and leaves its display to OnComplete, so the totals are right even if
// the page closes during the spin.
void RoulettePage::CallBack(const nlohmann::json& data) {
    if (!data.is_object() || !data.contains("lotteryId")) {
        engine::log::Error("/game/lottery answered no prize: {}", data.dump().substr(0, 120));
        TipsPage::ShowTip("抽奖数据异常，请稍后再试");
        return;
    }
    const int32_t lotteryId = DataUtil::TryGetInt(data, "lotteryId", 0);
    const int64_t num = data.contains("num") ? DataUtil::ToInt64(data["num"], 0) : 0;
    // A reply without "count" keeps the known number of spins.
    UserInfo::LastLotteryCount = DataUtil::TryGetInt(data, "count", UserInfo::LastLotteryCount);
    if (rotate) rotate->SetEnabled(true);

    const int32_t prizeType = ConfigInfo::LotteryConfig ? ConfigInfo::LotteryConfig->GetItemType(lotteryId) : 0;
    switch (prizeType) {
        // This prize changes no total held here; only the text for the popup is set.
        case 3: {
            // The red packet's "num" is yuan.
            SetGettedContent(Format1("现金红包", num, "元"));
            break;
        }
        case 2:
            UserInfo::DiamondCnt += num;
            SetGettedContent(Format1("金币  x", num));
            break;
        case 1:
            UserInfo::PhoneShard += static_cast<int32_t>(num);
            SetGettedContent(Format1("手机碎片  x", num));
            break;
        default:
            engine::log::Warning("roulette prize id {} has no configuration row", lotteryId);
            break;
    }
    RefreshCounts();
    // Keeps the picture for OnComplete as a zero-based index: type 1 becomes 0. A prize without a
    // configuration row becomes -1, which OnComplete skips.
    SetShowImageIndex(prizeType - 1);

    tweener.Kill();
    // The wheel reads back in 0..360; starting one turn below keeps it turning on from where it stands.
    float z0 = Roulette ? std::fmod(Roulette->Rotation(), 360.f) : 0.f;
    // fmod keeps the sign of its input, so a negative angle is lifted into the 0 to 360 range
    // first: -90 becomes 270.
    if (z0 < 0) z0 += 360.f;
    const float from = z0 - 360.f;
    // The tick distance is measured from the start of this spin, not from where the last one
    // ended.
    CurrAngle = from;
    tweener = engine::TweenFloat(from, TargetAngle(lotteryId), Secondes, [this](float z) { SetRotation(z); }, this)
                  .SetEase(ease)
                  .OnComplete([this] { OnComplete(); });
}

// Called for each step of the tween. A tick falls once the wheel has moved at least TickAngle
// since the last one, so a fast step over several such distances gives one tick, not a burst.
void RoulettePage::SetRotation(float z) {
    if (std::fabs(z - CurrAngle) >= TickAngle) {
        PlayTick();
        if (rotate) rotate->SetRotateAngle(TickAngle);
        CurrAngle = z;
    }
    if (Roulette) Roulette->SetRotation(z);
}

// Reveals what CallBack has already booked; the shard and coin displays are updated only now, so
// they don't give the result away while the wheel turns.
void RoulettePage::OnComplete() {
    PlayPrize();
    if (rotate) rotate->SetEnabled(false);
    const int32_t picture = ShowImageIndex();
    // The index and the sprite are both checked, so an unknown prize leaves the picture as it was.
    if (TargetImage && picture >= 0 && static_cast<size_t>(picture) < PrizeSprites.size() && PrizeSprites[static_cast<size_t>(picture)])
        TargetImage->SetSprite(PrizeSprites[static_cast<size_t>(picture)]);
    if (TargetImage) TargetImage->SetNativeSize();
    SetActive(Getted, true);
    RefreshShards();
    engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, UserInfo::DiamondCnt);
}

void RoulettePage::OpenTip() { SetActive(Tip, true); }
void RoulettePage::CloseTip() { SetActive(Tip, false); }
void RoulettePage::CloseGetted() { SetActive(Getted, false); }
void RoulettePage::Address() { TipsPage::ShowTip("尚未集齐手机碎片"); }

void RoulettePage::HidenUI() { UIRoot<RoulettePage>::HidenUI(); }

// The main page is told to refresh, since spins may have changed what it shows.
void RoulettePage::OnUIHiden() {
    engine::Bus().Broadcast(UIBase::UpdateUIKeyOf("MainPage"));
    engine::Bus().Broadcast(Constant::MSG_SetFxActive, true);
}

void RoulettePage::PlayTick() {
    engine::Element* body = Child();
    // The wheel can go on turning while the page's body is hidden; the ticks are then silent.
    if (body && !body->ActiveInHierarchy()) return;
    if (!effectSource) effectSource = std::make_unique<engine::AudioSource>();  // "EffectAudioSource"
    if (!Clip) Clip = MakeTickClip();
    effectSource->PlayOneShot(Clip);
}

void RoulettePage::PlayPrize() {
    // The prize sound has a source of its own, apart from the ticks.
    if (!effectSource2) effectSource2 = std::make_unique<engine::AudioSource>();  // "EffectAudioSource2"
    if (!ClipGetted) ClipGetted = MakePrizeClip();
    effectSource2->PlayOneShot(ClipGetted);
}

engine::AudioClipPtr RoulettePage::MakeTickClip() {
    std::vector<float> pcm;
    // One short, fast-fading tone of 1800 Hz makes the click.
    AddTone(pcm, 0.0, 0.05, 1800.0, 90.0, 0.35f);
    return std::make_shared<const engine::AudioClip>("roulette_tick", kRate, 1, std::move(pcm));
}

engine::AudioClipPtr RoulettePage::MakePrizeClip() {
    std::vector<float> pcm;
    // C6 – E6 – G6 – C7, each note ringing over the next.
    const double notes[] = {1046.5, 1318.5, 1568.0, 2093.0};
    // The notes start 0.09 seconds apart and last 0.45, so the clip runs for about 0.72 seconds
    // and all four overlap. At gain 0.22 their sum stays below 0.6, within the range of -1 to 1
    // for float samples.
    for (int i = 0; i < 4; ++i) AddTone(pcm, 0.09 * i, 0.45, notes[i], 7.0, 0.22f);
    return std::make_shared<const engine::AudioClip>("roulette_prize", kRate, 1, std::move(pcm));
}
