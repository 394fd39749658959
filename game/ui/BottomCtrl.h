#pragma once
// The tab bar at the bottom of the main screen: songs (the quiz), entertainment (the mini-games),
// tasks (the mission pages) and the player's own area (the cash page). It shows and hides the
// pages through their messages, pauses or resumes the level song and the background music, and
// badges the task tab with the number of missions that can be claimed. In hide mode only the
// song and own-area tabs show.
#include "engine/base/MessageBus.h"
#include "engine/gui/Image.h"
#include "game/ui/ComponentContext.h"
#include "game/ui/Property.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine::gfx {
struct Sprite;
}

struct CNYPageData;

enum class PageEnum : int32_t { Song = 0, Entertainment = 1, Task = 2, My = 3 };

// The two looks of one tab button.
struct ButtonSprite {
    const engine::gfx::Sprite* onClick = nullptr;
    const engine::gfx::Sprite* notClick = nullptr;
};

namespace engine::meta {
// In scene files: {"onClick": "sprite name", "notClick": "sprite name"}.
template <>
struct JsonValue<ButtonSprite> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, ButtonSprite& out, std::string& err);
};
}  // namespace engine::meta

class BottomCtrl : public UIBinding::ComponentContext {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static PageEnum NowPage;
    static BottomCtrl* Inst;

    // Scene data: the tab images and their sprite pairs (the look follows ClickBtnIndex through
    // the bindings; the logic reads neither).
    std::vector<engine::Element*> ButtonImages;
    std::vector<ButtonSprite> AllSprites;

    UIBinding::Property<int32_t> _privateClickBtnIndexProperty{1};
    UIBinding::Property<std::string> _privateRedPointTextProperty;
    UIBinding::Property<bool> _privateRedPointActiveProperty;
    UIBinding::Property<bool> _privateTainmentActiveProperty{true};  // "Tainment": the scene's name
    UIBinding::Property<bool> _privateTaskBtnActiveProperty{true};

    int32_t ClickBtnIndex() const { return _privateClickBtnIndexProperty.GetValue(); }
    void SetClickBtnIndex(int32_t v) { _privateClickBtnIndexProperty.SetValue(v, false); }
    std::string RedPointText() const { return _privateRedPointTextProperty.GetValue().value_or(""); }
    void SetRedPointText(const std::string& v) { _privateRedPointTextProperty.SetValue(v, false); }
    bool RedPointActive() const { return _privateRedPointActiveProperty.GetValue(); }
    void SetRedPointActive(bool v) { _privateRedPointActiveProperty.SetValue(v, false); }
    bool TainmentActive() const { return _privateTainmentActiveProperty.GetValue(); }
    void SetTainmentActive(bool v) { _privateTainmentActiveProperty.SetValue(v, false); }
    bool TaskBtnActive() const { return _privateTaskBtnActiveProperty.GetValue(); }
    void SetTaskBtnActive(bool v) { _privateTaskBtnActiveProperty.SetValue(v, false); }

    // "Mession": the name the tab bar's callers use.
    int32_t DayMessionCount = 0;
    int32_t CashMessionCount = 0;

    void SongClick();
    void EntertainmentClick();
    void TaskClick();
    void MyClick();
    void MyOpen(const CNYPageData& data);

    void UpdateRedPoint();
    // "Caculation": the name the callers use.
    void CaculationDayMessionCount();
    void CaculationCashMessionCount();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // The tab already on show, or the sign-in over everything: a press does nothing.
    static bool Ignored(PageEnum tab);
    void ShowHideModeTabs();

    std::vector<engine::ListenerHandle> listeners_;
};
