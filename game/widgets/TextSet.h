#pragma once
// A text element filled from a format: "{0}" is the first argument, "{1}" the second, with the
// usual alignment and format parts ("{0,6}", "{1:N0}", "{0:F2}", "{0:D3}"); "{{" and "}}" are
// braces. A format that does not parse (an unclosed brace, an index without an argument) shows
// the format itself and logs the problem.
//
//   { "type": "TextSet", "TextContent": "第{0}名 / 目标{1}关" }
//   rankText->SetText({int64_t{12}, int64_t{50}});   // "第12名 / 目标50关"
#include "engine/gui/Text.h"
#include "engine/scene/Component.h"
#include "game/ui/Bindings.h"

#include <optional>
#include <string>
#include <vector>

class TextSet : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    using Arg = UIBinding::TextValue;

    std::string TextContent;

    // The element's text.
    std::string text();
    void SetTextValue(const std::string& value);

    void SetText(const Arg& content);
    void SetText(const std::vector<Arg>& strs);

    // Composite formatting; nullopt with the reason in `error` when the format does not parse.
    static std::optional<std::string> Format(const std::string& format, const std::vector<Arg>& args, std::string& error);

private:
    engine::gui::Text* TextElement();
    engine::gui::Text* _text = nullptr;
};
