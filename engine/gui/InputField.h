#pragma once
// A text box: UTF-8 typing through SDL text input, IME composition (shown at the caret until
// committed), a caret and a selection set by clicking and dragging, a placeholder shown while the
// text is empty, a character limit, single- or multi-line, change and end-edit events.
// The text is shown by `textComponent`; the caret and the selection are drawn by a graphic on a
// child "Caret" of the text's element that the field adds when it first needs it.
#include "engine/gui/Event.h"
#include "engine/gui/EventSystem.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/TextEdit.h"
#include "engine/gui/Text.h"

#include <string>

namespace engine::gui {

class InputCaret;

class InputField : public Selectable, public IPointerClickHandler, public IDragHandler,
                   public IBeginDragHandler, public IKeyboardHandler {
public:
    // Table "InputField": "text", "characterLimit", "lineType", "textComponent", "placeholder",
    // "caretColor", "selectionColor", "caretBlinkRate", "caretWidth", "readOnly".
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };

    Text* textComponent = nullptr;
    Graphic* placeholder = nullptr;
    Color caretColor{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
    Color selectionColor{168 / 255.0f, 206 / 255.0f, 1, 192 / 255.0f};
    float caretBlinkRate = 0.85f;  // blinks per second
    float caretWidth = 2;
    bool readOnly = false;

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    std::string text() const { return edit_.Text(); }
    // Sets the text (cut to the limit); fires onValueChanged when it changed.
    void SetText(const std::string& utf8);
    void SetTextWithoutNotify(const std::string& utf8);
    int characterLimit() const { return edit_.CharacterLimit(); }
    void SetCharacterLimit(int limit);
    LineType lineType() const { return lineType_; }
    void SetLineType(LineType t);
    bool multiLine() const { return lineType_ != LineType::SingleLine; }

    ~InputField() override;

    bool isFocused() const { return focused_; }
    void ActivateInputField();    // takes the focus
    void DeactivateInputField();  // gives it up (end edit)

    const TextEdit& Editing() const { return edit_; }
    // Caret index (display) under a canvas point.
    int IndexAt(Vector2 canvasPoint);
    // A single-line field shows the part of a long text around the caret: the first character
    // shown (0 when everything fits).
    int DrawStart() const { return drawStart_; }
    // Whether the caret shows now (focused, in the "on" half of the blink).
    bool CaretVisible() const;

    // Selectable / pointer
    void OnPointerDown(PointerEventData& d) override;
    void OnPointerClick(PointerEventData&) override {}
    void OnBeginDrag(PointerEventData&) override {}
    void OnDrag(PointerEventData& d) override;
    void OnSelect() override;
    void OnDeselect() override;

    // IKeyboardHandler
    void OnKeyDown(int32_t key, uint16_t mods) override;
    void OnTextInput(std::string_view utf8) override;
    void OnTextEditing(std::string_view utf8, int cursor) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class InputCaret;
    void UpdateLabel();
    void Changed();
    void EnsureCaret();
    double Now() const;
    void SetImeRect();

    TextEdit edit_;
    LineType lineType_ = LineType::SingleLine;
    bool focused_ = false;
    double blinkStart_ = 0;
    int dragAnchor_ = 0;
    int drawStart_ = 0;
    int lastDrawStart_ = 0;
    InputCaret* caret_ = nullptr;
    uint64_t revision_ = 0;
};

// Draws an input field's caret and selection over its text (made by the field).
class InputCaret : public Graphic {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }
    InputField* owner = nullptr;
    ~InputCaret() override;

protected:
    void OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>& textures) override;
    bool NeedsRebuild() const override;

private:
    bool builtVisible_ = false;
    uint64_t builtRevision_ = ~0ull;
};

}  // namespace engine::gui
