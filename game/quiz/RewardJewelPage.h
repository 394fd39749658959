#pragma once
// The coin-reward page: "you got N", a button that doubles it for a rewarded video and a close
// button that appears after a 3 s countdown ("3s", "2s", "1s"). Opened by the daily missions with
// RewardJewelPage::Active(content, number); an empty content shows the number through the amount
// widget's format, any other content is shown as it stands (and the amount is then yuan).
#include "engine/base/Timer.h"
#include "game/ui/UIBase.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine::gui {
class Text;
}
class TextSet;

class RewardJewelPage : public UIRoot<RewardJewelPage, int32_t> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    using CallBackDelegate = std::function<void(int32_t number, bool isDouble)>;

    static constexpr double kCloseDelay = 3.0;

    // Text shown instead of the number while the page is up ("Contetnt": sic, the callers' name).
    static std::string Contetnt;
    // Told when the double video succeeded; the doubling itself is the caller's business.
    static CallBackDelegate DoubleCallBack;

    int32_t number = 0;
    // Scene data.
    TextSet* GetNumberText = nullptr;
    engine::Element* DoubleBtn = nullptr;
    engine::Element* CloseBtn = nullptr;
    engine::gui::Text* CountDownText = nullptr;

    static void Active(const std::string& content, int32_t param);

    void DoubleClick();
    void CloseBtn_Fun();

protected:
    void Awake() override;
    void OnUIShowBefor(int32_t param) override;
    void OnUIShow(int32_t param) override;
    void OnUIHiden() override;
    void OnDestroy() override;

private:
    engine::TimerHandle countDown_;
};
