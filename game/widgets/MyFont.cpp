/*
 * Turns the listed sprites of a font into a character lookup and shares one live copy of each font
 * template between its users. GetInstance finds or makes the copy under a common holder element,
 * and BuildDictionary fills the lookup that GetTex reads. The copies and their holder live in one
 * file-wide state, which is cleaned from two sides: a dying font removes its own entry, and a
 * dying holder drops them all. The JSON reader at the end checks each font item before it reaches
 * the list.
 */
#include "game/widgets/MyFont.h"

#include "engine/base/Log.h"
#include "engine/base/Utf8.h"
#include "engine/gui/Image.h"
#include "engine/scene/SceneRoot.h"

#include <nlohmann/json.hpp>

using engine::Element;
using engine::meta::TypeInfo;

namespace {

struct Shared {
    Element* parent = nullptr;
    std::map<const Element*, MyFont*> copies;
};
// Built on the first call, so it does not depend on the order in which static objects of other
// files are initialised.
Shared& State() {
    static Shared state;
    return state;
}

// On the "FontWear" holder: forgets the shared copies when the holder goes (a new scene root).
class FontWearHolder : public engine::Component {
public:
    static const TypeInfo& StaticType() {
        static const auto type = TypeInfo::Make<FontWearHolder, engine::Component>("FontWearHolder");
        return type;
    }
    const TypeInfo& Type() const override { return StaticType(); }

protected:
    void OnDestroy() override {
        // Only the current holder may clear the state; a holder that has already been replaced
        // must not wipe its successor's copies.
        if (State().parent == element()) {
            State().parent = nullptr;
            State().copies.clear();
        }
    }
};

}  // namespace

const TypeInfo& MyFont::StaticType() {
    static const auto type = TypeInfo::Make<MyFont, engine::Component>("MyFont")
        .Field("Fronts", &MyFont::Fronts)
        .Method("BuildDictionary", &MyFont::BuildDictionary);
    return type;
}

void MyFont::BuildDictionary() {
    DicFont.clear();
    for (const Item& item : Fronts) {
        // emplace leaves an existing entry alone: with "0" listed for sprite A and then for B, A
        // stays and B is reported.
        if (!DicFont.emplace(static_cast<char32_t>(item.Key), item.Tex).second) {
            std::string ch;
            engine::utf8::Append(ch, item.Key);
            engine::log::Error("MyFont {}: the character \"{}\" is listed twice; the first sprite is kept",
                               element() ? element()->Name() : std::string("?"), ch);
        }
    }
}

const engine::gfx::Sprite* MyFont::GetTex(char32_t key) const {
    auto it = DicFont.find(key);
    // A character listed without a sprite is stored as null and takes the default glyph, just like
    // an unlisted one.
    if (it != DicFont.end() && it->second) return it->second;
    return DefualtSprite();
}

const engine::gfx::Sprite* MyFont::DefualtSprite() {
    static const engine::gfx::Sprite sprite = [] {
        engine::gfx::Sprite s;
        s.name = "defualtSprite";
        s.width = 4;
        s.height = 4;
        s.pixelsPerUnit = 100;
        s.pixels = engine::gfx::Bitmap(4, 4);
        // Every byte is 255, so all channels of the square are full.
        std::fill(s.pixels.pixels.begin(), s.pixels.pixels.end(), uint8_t{255});
        return s;
    }();
    return &sprite;
}

Element* MyFont::Parent() { return State().parent; }

const std::map<const Element*, MyFont*>& MyFont::Dic() { return State().copies; }

MyFont* MyFont::GetInstance(const Element* templ) {
    if (!templ) return nullptr;
    Shared& state = State();
    // The key is the template's address, not its name, so two templates with the same name get
    // separate copies.
    if (auto it = state.copies.find(templ); it != state.copies.end()) return it->second;
    if (!state.parent) {
        engine::SceneRoot* root = engine::SceneRoot::Current();
        if (!root) {
            engine::log::Error("MyFont: no scene to hold the font copies");
            return nullptr;
        }
        // The holder is made only when a copy is needed, and again after an earlier one was
        // destroyed, since its OnDestroy sets parent back to null.
        state.parent = Element::Create("FontWear");
        if (!state.parent) return nullptr;
        state.parent->AddComponent<FontWearHolder>();
        root->DontDestroyOnLoad(state.parent);
    }
    Element* copy = engine::Instantiate(templ, state.parent);
    MyFont* font = copy ? copy->GetComponent<MyFont>() : nullptr;
    // The useless copy is removed at once and nothing is recorded, so a later call with the same
    // template tries again and logs again.
    if (!font) {
        engine::log::Error("MyFont: the font template {} carries no MyFont", templ->Name());
        if (copy) engine::DestroyImmediate(copy);
        return nullptr;
    }
    state.copies[templ] = font;
    return font;
}

void MyFont::OnDestroy() {
    // Erasing returns the next iterator, which keeps the loop valid. A font that is not a shared
    // copy, such as the template's own, matches no entry and removes nothing.
    for (auto it = State().copies.begin(); it != State().copies.end();)
        it = it->second == this ? State().copies.erase(it) : std::next(it);
}

bool engine::meta::JsonValue<MyFont::Item>::Read(const nlohmann::json& j, MyFont::Item& out, std::string& err) {
    if (!j.is_object()) { err = "expected {\"Tex\": sprite, \"Key\": character}"; return false; }
    MyFont::Item item;
    if (auto tex = j.find("Tex"); tex != j.end() && !tex->is_null())
        if (!JsonValue<const engine::gfx::Sprite*>::Read(*tex, item.Tex, err)) return false;
    auto key = j.find("Key");
    if (key == j.end() || !key->is_string()) { err = "\"Key\" must be a text of one character"; return false; }
    std::u32string chars = engine::utf8::Decode(key->get<std::string>());
    // Key holds 16 bits. A character above 0xFFFF would be cut to a different one, for example
    // 0x1F600 to 0xF600, so it is refused.
    if (chars.size() != 1 || chars[0] > 0xFFFF) { err = "\"Key\" must be one character, got \"" + key->get<std::string>() + "\""; return false; }
    item.Key = static_cast<char16_t>(chars[0]);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "Tex" && it.key() != "Key") { err = "unknown key \"" + it.key() + "\" in a font item"; return false; }
    // Written only after every check has passed, so a failed read leaves the caller's item
    // unchanged.
    out = item;
    return true;
}
