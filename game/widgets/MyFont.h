#pragma once
// A bitmap font: one sprite per character. A font is a template element carrying a MyFont;
// every ImageText that names the template shares one copy of it, kept under "FontWear" for the
// whole run.
//
//   { "type": "MyFont", "Fronts": [ { "Tex": "font_gold_0", "Key": "0" }, ... ] }
#include "engine/gfx/Sprite.h"
#include "engine/scene/Component.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class MyFont : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    struct Item {
        const engine::gfx::Sprite* Tex = nullptr;
        char16_t Key = 0;
        bool operator==(const Item&) const = default;
    };

    std::vector<Item> Fronts;  // sic: the scene data's name
    std::unordered_map<char32_t, const engine::gfx::Sprite*> DicFont;

    // The sprite of a character; the default white square for one the font lacks.
    const engine::gfx::Sprite* GetTex(char32_t key) const;

    // The shared copy of a font template (made on first use under "FontWear").
    static MyFont* GetInstance(const engine::Element* templ);
    // The holder of the copies; null until the first copy.
    static engine::Element* Parent();
    // Template identity → its copy.
    static const std::map<const engine::Element*, MyFont*>& Dic();
    // A 4 × 4 plain white glyph with its pivot at the centre (drawn untextured in white).
    static const engine::gfx::Sprite* DefualtSprite();  // sic

    // Fills DicFont from Fronts (done at creation; call again after changing Fronts in code).
    void BuildDictionary();

protected:
    void Awake() override { BuildDictionary(); }
    void OnDestroy() override;
};

namespace engine::meta {
// {"Tex": sprite name, "Key": a text of one character}
template <>
struct JsonValue<MyFont::Item> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, MyFont::Item& out, std::string& err);
};
}  // namespace engine::meta
