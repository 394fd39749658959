#pragma once
// The widget gallery screen (content/scenes/WidgetGallery.json): every widget of the game in a
// real use with sample data, for designing and checking them by eye and in tests. At its start
// it fills the pooled mission list, the counters and bars, and asks the figure renderer for the
// figure of `FigureLevel`.
#include "engine/scene/Component.h"
#include "game/widgets/VesselBase.h"
#include "game/widgets/VesselPool.h"

#include <memory>

class ImageSelect;
class ImageText;
class ProgressUI;
class TextSet;
namespace engine::gui {
class Image;
class Text;
}

// One mission row; its members are the tagged elements of the row template.
class GalleryMissionRow : public VesselBase {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Image* Icon = nullptr;
    TextSet* Title = nullptr;
    TextSet* Count = nullptr;
    ProgressUI* Bar = nullptr;
    ImageText* Reward = nullptr;
    ImageSelect* Button = nullptr;  // 0 claimed, 1 to do, 2 ready to claim
    engine::gui::Text* ButtonText = nullptr;
};

class WidgetGallery : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::Element* RowTemplate = nullptr;
    engine::Element* ListContent = nullptr;
    float RowHeight = 108;
    ImageText* CoinText = nullptr;
    ImageText* LevelText = nullptr;
    TextSet* CashText = nullptr;
    TextSet* NextFigureText = nullptr;
    ProgressUI* LevelBar = nullptr;
    ProgressUI* PacketBar = nullptr;
    int32_t FigureLevel = 3;

    // Fills the list again (the pool reuses its rows).
    void Refresh();
    VesselPool<GalleryMissionRow>* Rows() { return pool_.get(); }

protected:
    void Start() override;

private:
    void ShowFigure();
    std::unique_ptr<VesselPool<GalleryMissionRow>> pool_;
};
