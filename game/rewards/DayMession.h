#pragma once
// The main missions of the task tab: one row per level-count goal ("pass N levels"), unclaimed
// rows first, at most ten. A reached row is claimed after a rewarded video; the server pays and
// the reward popup offers the double through a second video. ("Mession" is the name the tab bar
// and the scene files use.)
#include "game/ui/Collection.h"
#include "game/ui/Context.h"
#include "game/ui/Property.h"
#include "game/ui/UIBase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TaskConfig;

class DayMession : public UIRoot<DayMession> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static constexpr int kMaxRows = 10;
    static constexpr const char* kMillionText = "100万";

    // One mission row.
    class MissionItem : public UIBinding::ItemContext {
    public:
        static const engine::meta::TypeInfo& StaticType();
        const engine::meta::TypeInfo& Type() const override { return StaticType(); }

        enum State : int32_t { Claimed = 0, InProgress = 1, Claimable = 2 };

        int32_t ID = 0;
        UIBinding::Property<std::string> _privateTitleProperty;
        UIBinding::Property<std::string> _privateTextProcesProperty;  // "Proces": the scene's name
        UIBinding::Property<int32_t> _privateProgressProperty;
        UIBinding::Property<int32_t> _privateProgressMaxProperty;
        UIBinding::Property<std::string> _privateRewardCntProperty;
        UIBinding::Property<int32_t> _privateRewardBtnImageProperty;
        UIBinding::Property<bool> _privateRewardBtnInteractableProperty;
        std::function<void(int32_t)> ClickCallBack;

        std::string Title() const { return _privateTitleProperty.GetValue().value_or(""); }
        void SetTitle(const std::string& v) { _privateTitleProperty.SetValue(v, false); }
        std::string TextProces() const { return _privateTextProcesProperty.GetValue().value_or(""); }
        void SetTextProces(const std::string& v) { _privateTextProcesProperty.SetValue(v, false); }
        int32_t Progress() const { return _privateProgressProperty.GetValue(); }
        void SetProgress(int32_t v) { _privateProgressProperty.SetValue(v, false); }
        int32_t ProgressMax() const { return _privateProgressMaxProperty.GetValue(); }
        void SetProgressMax(int32_t v) { _privateProgressMaxProperty.SetValue(v, false); }
        std::string RewardCnt() const { return _privateRewardCntProperty.GetValue().value_or(""); }
        void SetRewardCnt(const std::string& v) { _privateRewardCntProperty.SetValue(v, false); }
        int32_t RewardBtnImage() const { return _privateRewardBtnImageProperty.GetValue(); }
        bool RewardBtnInteractable() const { return _privateRewardBtnInteractableProperty.GetValue(); }

        // The row's button.
        void RewardOnclick();
        // 0 claimed, 1 in progress, 2 claimable (the only state that takes presses).
        void SetRewardBtn(int32_t i);
    };

    UIBinding::Collection<MissionItem>& DayMessionCollection() { return dayMessionCollection_; }

    // The title of a row: its text with "{0}" replaced by the goal (other braces stay as written).
    static std::string TitleOf(const TaskConfig& row);

    void SetUI();
    // The argument is the mission id.
    void OnClickReward(int32_t index);
    // A claim is under way (from the verified video to the reply): rows take no presses.
    bool Claiming() const { return claiming_; }

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnUIShowBefor() override;

private:
    void Append(const TaskConfig& row, int32_t passed, bool claimed);
    void SendClaim(int32_t id);
    void OnClaimed(int32_t id, const nlohmann::json& data);
    void SendDouble(int32_t id, bool doubleIs);

    UIBinding::Collection<MissionItem> dayMessionCollection_;
    bool claiming_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
