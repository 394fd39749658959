#pragma once
// The roulette page behind the quiz page's free-phone button: each spin costs a video, the server
// picks the prize and the wheel turns to its slot; the page shows the phone-shard bar and the spins
// left today.
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Ease.h"
#include "engine/base/Tween.h"
#include "game/quiz/QuizProperty.h"
#include "game/ui/UIBase.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace engine::gfx {
struct Sprite;
}
namespace engine::gui {
class Image;
}
class ProgressUI;
class SimpleRotate;

class RoulettePage : public UIRoot<RoulettePage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // The server refuses spins beyond this many a day; the button does too.
    static constexpr int32_t DailySpins = 20;
    static constexpr float TickAngle = 30.f;

    // Scene data.
    engine::Element* Roulette = nullptr;
    std::vector<float> Angles;  // wheel angle of each prize id, index id - 1
    int32_t Times = 5;
    float Secondes = 4.f;  // ("Secondes": the scene files' spelling)
    engine::Ease ease = engine::Ease::OutCubic;
    SimpleRotate* rotate = nullptr;
    engine::Element* Tip = nullptr;
    engine::Element* Getted = nullptr;
    engine::gui::Image* TargetImage = nullptr;
    // The prize panel's picture by prize type: [0] phone shard, [1] coins, [2] red packet.
    std::vector<const engine::gfx::Sprite*> PrizeSprites;
    ProgressUI* Progress = nullptr;
    engine::Element* Free = nullptr;
    engine::Element* ADFree = nullptr;

    engine::Tween tweener;
    float CurrAngle = 0;
    engine::AudioClipPtr Clip;
    engine::AudioClipPtr ClipGetted;

    QUIZ_PROPERTY(std::string, TextProc, std::string{})
    QUIZ_PROPERTY(std::string, EndRouletteTimes, std::string{})
    QUIZ_PROPERTY(int32_t, ShowImageIndex, 0)
    QUIZ_PROPERTY(std::string, GettedContent, std::string{})
    QUIZ_PROPERTY(int32_t, PhoneIcon, 0)
    QUIZ_PROPERTY(int32_t, PhoneName, 0)
    QUIZ_PROPERTY(int32_t, RouletteImage, 0)

    void GetBtn();
    void OpenTip();
    void CloseTip();
    void CloseGetted();
    void Address();
    void CallBack(const nlohmann::json& data);
    void SetRotation(float z);
    void OnComplete();
    void HidenUI() override;

    bool Spinning() const { return tweener.Playing(); }
    bool RequestInFlight() const { return requesting_; }
    // Where a spin to `lotteryId` ends; an id without an angle turns whole turns only.
    float TargetAngle(int32_t lotteryId) const;

    // The two synthesised sounds: a short wooden tick and a rising prize chime.
    static engine::AudioClipPtr MakeTickClip();
    static engine::AudioClipPtr MakePrizeClip();

protected:
    void Awake() override;
    void OnUIShowBefor() override;
    void OnUIHiden() override;
    void OnDestroy() override;

private:
    void RefreshShards();
    void RefreshCounts();
    void PlayTick();
    void PlayPrize();

    // Created on first use ("EffectAudioSource", "EffectAudioSource2") and kept for the run.
    std::unique_ptr<engine::AudioSource> effectSource;
    std::unique_ptr<engine::AudioSource> effectSource2;
    bool requesting_ = false;
};
