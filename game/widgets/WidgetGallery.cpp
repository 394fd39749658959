/*
 * Fills the gallery screen with fixed sample values, using the same widget calls a real page would
 * make. Start sets the counters and bars, then calls Refresh for the mission list and ShowFigure
 * for the figure. Refresh takes one pooled row for each sample and checks each widget pointer
 * before use, so a scene or row template may leave widgets out. The pool is made once and kept,
 * which lets Refresh be called again at any time.
 */
#include "game/widgets/WidgetGallery.h"

#include "engine/base/Log.h"
#include "engine/gui/Image.h"
#include "engine/gui/Text.h"
#include "engine/scene/SceneFile.h"
#include "game/core/ConfigInfo.h"
#include "game/widgets/ImageSelect.h"
#include "game/widgets/ImageText.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/RenderTex.h"
#include "game/widgets/TextSet.h"

#include <fstream>
#include <sstream>
#include <string>

using engine::meta::TypeInfo;

namespace {

struct SampleMission {
    const char* icon;
    const char* title;  // format with the goal as {0}
    int64_t done;
    int64_t goal;
    int64_t reward;
    int32_t state;  // as GalleryMissionRow::Button
};

// Refresh divides by goal and uses state as an index, so a new entry needs a goal above zero and a
// state from 0 to 2.
const SampleMission kMissions[] = {
    {"icon_note", "答对{0}首歌", 6, 10, 300, 1},
    {"coin", "累计获得{0:N0}金币", 5000, 5000, 500, 2},
    {"icon_video", "观看{0}次视频", 3, 3, 800, 0},
    {"icon_calendar", "连续签到{0}天", 4, 7, 1000, 1},
    {"red_packet", "拆开{0}个红包", 2, 5, 600, 1},
    {"star", "连续答对{0}关", 5, 5, 400, 2},
    {"heart", "分享给{0}位好友", 0, 2, 200, 1},
    {"icon_gift", "参与抽奖{0}次", 1, 3, 300, 1},
    {"roulette_pointer", "幸运转盘{0}次", 5, 5, 500, 0},
    {"icon_note", "听歌满{0}分钟", 18, 30, 500, 1},
};

// Indexed by SampleMission::state: claimed, go and do it, claim.
const char* const kButtonTexts[] = {"已领取", "去完成", "领取"};

}  // namespace

const TypeInfo& GalleryMissionRow::StaticType() {
    // Tag keys are looked up among these names, so renaming one here needs the same change to the
    // tag in the row template.
    static const auto type = TypeInfo::Make<GalleryMissionRow, VesselBase>("GalleryMissionRow")
        .Field("Icon", &GalleryMissionRow::Icon)
        .Field("Title", &GalleryMissionRow::Title)
        .Field("Count", &GalleryMissionRow::Count)
        .Field("Bar", &GalleryMissionRow::Bar)
        .Field("Reward", &GalleryMissionRow::Reward)
        .Field("Button", &GalleryMissionRow::Button)
        .Field("ButtonText", &GalleryMissionRow::ButtonText);
    return type;
}

const TypeInfo& WidgetGallery::StaticType() {
    static const auto type = TypeInfo::Make<WidgetGallery, engine::Component>("WidgetGallery")
        .Field("RowTemplate", &WidgetGallery::RowTemplate)
        .Field("ListContent", &WidgetGallery::ListContent)
        .Field("RowHeight", &WidgetGallery::RowHeight)
        .Field("CoinText", &WidgetGallery::CoinText)
        .Field("LevelText", &WidgetGallery::LevelText)
        .Field("CashText", &WidgetGallery::CashText)
        .Field("NextFigureText", &WidgetGallery::NextFigureText)
        .Field("LevelBar", &WidgetGallery::LevelBar)
        .Field("PacketBar", &WidgetGallery::PacketBar)
        .Field("FigureLevel", &WidgetGallery::FigureLevel)
        .Method("Refresh", &WidgetGallery::Refresh);
    return type;
}

void WidgetGallery::Start() {
    if (CoinText) CoinText->SetText("128,600");
    if (LevelText) LevelText->SetText("36");
    if (CashText) CashText->SetText(TextSet::Arg{12.86});
    if (LevelBar) LevelBar->SetValue(0.5f);
    if (PacketBar) PacketBar->SetValue(0.72f);
    Refresh();
    ShowFigure();
}

void WidgetGallery::Refresh() {
    // The pool is not made either, so a later call can still succeed once both elements are set.
    if (!RowTemplate || !ListContent) return;
    if (!pool_) pool_ = std::make_unique<VesselPool<GalleryMissionRow>>(RowTemplate, true);
    engine::gfx::SpriteLibrary* sprites = engine::gfx::SpriteLibrary::Active();
    // StartGetItem and EndGetItem bracket the whole loop; a return added between them would leave
    // the round unfinished.
    pool_->StartGetItem();
    int32_t i = 0;
    for (const SampleMission& m : kMissions) {
        GalleryMissionRow* row = pool_->GetAItem();
        row->InitVessel(ListContent);
        // Rows run downwards from the top: with a RowHeight of 108 they sit at 0, -108, -216 and
        // so on.
        row->element->SetAnchoredPosition({0, -RowHeight * static_cast<float>(i++)});
        // Moving each row to the end in turn leaves the siblings in the order of kMissions,
        // whatever order the pool handed them out in.
        row->element->SetAsLastSibling();
        if (row->Icon && sprites) row->Icon->SetSprite(sprites->Find(m.icon));
        if (row->Title) {
            // The format has to be in place before SetText supplies the goal: "答对{0}首歌" with 10
            // reads "答对10首歌".
            row->Title->TextContent = m.title;
            row->Title->SetText(TextSet::Arg{m.goal});
        }
        if (row->Count) row->Count->SetText(std::vector<TextSet::Arg>{m.done, m.goal});
        // Both sides are cast first, as whole-number division would turn 6 of 10 into 0 instead of
        // 0.6.
        if (row->Bar) row->Bar->SetValue(static_cast<float>(m.done) / static_cast<float>(m.goal));
        if (row->Reward) row->Reward->SetText("+" + std::to_string(m.reward));
        if (row->Button) row->Button->SetValue(m.state);
        if (row->ButtonText) row->ButtonText->SetText(kButtonTexts[m.state]);
        row->Active();
    }
    pool_->EndGetItem();
}

void WidgetGallery::ShowFigure() {
    // The figure table comes with the configuration; a gallery opened on its own reads the
    // shipped one.
    if (ConfigInfo::FigureConfigs.empty()) {
        std::ifstream in(engine::SceneFiles::ContentRoot() + "/config/config.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        // A table that cannot be opened or parsed is only logged; the figure steps below run all
        // the same.
        if (!in || !ConfigInfo::SetStaticConfig(text.str(), &error)) engine::log::Error("gallery: no figure table: {}", error);
    }
    RenderTex::SetRender(true);
    if (RenderTex::ChangeRole(FigureLevel, nullptr)) RenderTex::ShowNewRole();
    // Read after the role change above, and shown whether or not that change succeeded.
    if (NextFigureText) NextFigureText->SetText(TextSet::Arg{int64_t{RenderTex::NewRoleTotleDis()}});
}
