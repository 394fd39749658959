/*
 * Turns a server list of withdrawals into a moving row of texts. StartRunTip requests the list,
 * SetTips fills the bound items from it, shows the strip and hands over to StartRun, whose tween
 * moves Runner and hides the strip after the last pass. SetTips also arms a timer that calls
 * SetTips again with a kept copy of the list, so each replay arms the next.
 */
#include "game/quiz/RunTipPage.h"

#include "engine/base/Log.h"
#include "game/core/ConfigInfo.h"
#include "game/core/GameMgr.h"
#include "game/core/Utils.h"
#include "game/net/HttpHandler.h"
#include "game/widgets/VesselRefresh.h"

RunTipPage* RunTipPage::Inst = nullptr;

const engine::meta::TypeInfo& RunItem::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<RunItem, UIBinding::ItemContext>("RunItem")
                                 QUIZ_PROPERTY_FIELD(RunItem, Tip);
    return type;
}

const engine::meta::TypeInfo& RunTipPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<RunTipPage, UIRoot<RunTipPage>>("RunTipPage")
                                 .Field("Runner", &RunTipPage::Runner)
                                 .Field("Width", &RunTipPage::Width)
                                 .Field("ItemWidth", &RunTipPage::ItemWidth)
                                 .Field("Space", &RunTipPage::Space)
                                 .Field("SingleTime", &RunTipPage::SingleTime)
                                 .Field("RepecaTimes", &RunTipPage::RepecaTimes)
                                 .Accessor<RunTipPage>("Tips", &RunTipPage::Tips);
    return type;
}

void RunTipPage::Awake() {
    UIRoot<RunTipPage>::Awake();
    Inst = this;
    if (!Runner) VesselRefresh::FillFromTags(*this);
    SetStrip(false);
}

// The tween and the timer hold callbacks that use this page and Runner, so both stop before the
// base class tears down. Inst is cleared only if it still points here, so that a newer page keeps
// its entry.
void RunTipPage::OnDestroy() {
    myTween.Kill();
    replay_.Cancel();
    if (Inst == this) Inst = nullptr;
    UIRoot<RunTipPage>::OnDestroy();
}

void RunTipPage::SetStrip(bool visible) {
    if (engine::Element* c = Child()) c->SetActive(visible);
}

bool RunTipPage::Running() const {
    auto* self = const_cast<RunTipPage*>(this);
    engine::Element* c = self->Child();
    return c && c->ActiveSelf();
}

std::string RunTipPage::WinnerText(const std::string& randId, const std::string& amount) {
    std::string text = kWinnerText;
    text.replace(text.find("{0}"), 3, randId);
    text.replace(text.find("{1}"), 3, amount);
    return text;
}

void RunTipPage::StartRunTip() {
    if (GameMgr::Instance() && GameMgr::Instance()->IsHideMode) return;
    HttpHandler::RequestWinList(0, [this](const nlohmann::json& data) { SetTips(data); });
}

// An unusable or empty list returns before the strip, the rows and an armed replay are touched.
void RunTipPage::SetTips(const nlohmann::json& list) {
    if (!list.is_array()) {
        engine::log::Error("/game/getWinList: the list is no array; the ticker stays hidden");
        return;
    }
    if (list.empty()) return;
    // The same eight characters that CNYPage shows as the player's id; entries carrying them are
    // the player's own and are left out.
    const std::string ownTag = Utils::GetDeviceMD5().substr(0, 8);
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& entry = list[i];
        if (!entry.is_object() || !entry.contains("randId") || !entry["randId"].is_string() || !entry.contains("amount") ||
            !entry["amount"].is_string()) {
            engine::log::Warning("/game/getWinList: entry {} lacks a text \"randId\" or \"amount\"; skipped", i);
            continue;
        }
        const std::string randId = entry["randId"].get<std::string>();
        if (randId == ownTag) continue;
        RunItem* item = tips_.GetItem(static_cast<int>(i));
        if (!item) {
            tips_.Add(std::make_shared<RunItem>());
            item = tips_.GetItem(tips_.Count() - 1);
        }
        item->SetTip(WinnerText(randId, entry["amount"].get<std::string>()));
    }
    SetStrip(true);
    StartRun(static_cast<int32_t>(list.size()));
    // Dropping the old timer first keeps a single replay pending, even when a new list arrives
    // before the old one is due.
    replay_.Cancel();
    replay_ = {};
    if (ConfigInfo::Notice_Time <= 0) {
        // SetTips can run many times, so the flag limits this warning to one per page object.
        if (!loggedNoReplay_) engine::log::Warning("Notice_Time is {}; the ticker is not replayed", ConfigInfo::Notice_Time);
        loggedNoReplay_ = true;
        return;
    }
    replay_ = engine::After(ConfigInfo::Notice_Time * 60.0, [this, list] { SetTips(list); }, this);
}

// The row's width plus one strip width, negative because the row moves left. Three items with the
// default settings give -(600 * 3 + 50 * 2 + 750) = -2650.
float RunTipPage::EndX(int32_t count) const {
    return -(ItemWidth * static_cast<float>(count) + Space * static_cast<float>(count - 1) + static_cast<float>(Width));
}

void RunTipPage::StartRun(int32_t count) {
    CurrTimes = RepecaTimes;
    myTween.Kill();
    if (!Runner) return;
    engine::Element* runner = Runner;
    runner->SetAnchoredPosition({0, 0});
    // The duration grows with the count: three items at SingleTime 6 take 18 seconds. Auto-kill is
    // off so that the finished tween can be restarted below.
    myTween = engine::TweenVector2({0, 0}, {EndX(count), 0}, SingleTime * static_cast<float>(count),
                                   [runner](engine::Vector2 p) { runner->SetAnchoredPosition(p); }, this)
                  .SetEase(engine::Ease::Linear)
                  .SetAutoKill(false)
                  .OnComplete([this] {
                      // With RepecaTimes 1 the first completion lowers CurrTimes to 0 and
                      // restarts; the second finds 0 and hides the strip, which makes two passes.
                      if (CurrTimes <= 0) {
                          myTween.Kill();
                          SetStrip(false);
                          return;
                      }
                      CurrTimes -= 1;
                      myTween.Restart();
                  });
}
