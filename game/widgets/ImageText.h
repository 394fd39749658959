#pragma once
// A number or word drawn with a bitmap font: one image per character, from the font's sprites,
// laid out in a run anchored left, centred or right at `Offset`.
//
//   { "type": "ImageText", "mFront": {"template": "FontGold"}, "TextAnchor": 1, "FontSize": 48,
//     "Space": [2, 0], "MaxLength": 12, "text": "12,345" }
//   coinText->SetText(std::to_string(coins));
#include "engine/base/Math.h"
#include "engine/gui/Image.h"
#include "engine/scene/Component.h"
#include "game/widgets/MyFont.h"
#include "game/widgets/VesselPool.h"

#include <memory>
#include <string>

class ImageText : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    enum class Anchor { Left = 0, Center = 1, Right = 2 };

    // One glyph: a row of the glyph pool.
    class ItemVessel : public VesselBase {
    public:
        static const engine::meta::TypeInfo& StaticType();
        const engine::meta::TypeInfo& Type() const override { return StaticType(); }
        engine::gui::Image* Tex = nullptr;
        float SizeX = 0;
        engine::Vector2 RectSize;
        void SetValue(engine::Element* templ) override;
        // Height `size`, width from the sprite's aspect.
        void SetSize(float size);
    };

    engine::Element* targetParent = nullptr;  // the own element when none
    bool RayTarget = false;
    engine::Element* mFront = nullptr;        // sic: the font template, carrying a MyFont
    Anchor TextAnchor = Anchor::Left;
    int32_t FontSize = 20;
    engine::Vector2 Space;
    engine::Vector2 Offset;
    int32_t MaxLength = 16;
    std::string m_text;

    engine::Element* TargetParent() const { return targetParent ? targetParent : element(); }
    const std::string& text() const { return m_text; }
    void SetText(const std::string& value);
    MyFont* GetMyFront();  // sic
    VesselPool<ItemVessel>& Pool();

    void DrawText();
    // Sum of data[StartIndex … EndIndex]; zero outside the list or for an empty range.
    static engine::Vector2 AddRange(const std::vector<engine::Vector2>& data, int32_t StartIndex, int32_t EndIndex);

protected:
    void Awake() override;

private:
    MyFont* myFront = nullptr;
    std::unique_ptr<VesselPool<ItemVessel>> m_Pool;
};
