/*
 * Fills, shows and closes a single modal dialog, and runs the action that belongs to the button
 * pressed. A caller passes text and actions through the static entry, which forwards to the
 * instance registered in Awake, then calls SetNames if it wants its own captions, and Show last. A
 * button press runs the stored action first and hides the dialog afterwards. The filling and
 * showing steps return the page, so calls can be chained.
 */
#include "game/rewards/FloatPage.h"

#include "engine/base/Log.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"

FloatPage* FloatPage::Inst = nullptr;

const engine::meta::TypeInfo& FloatPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<FloatPage, engine::Component>("FloatPage")
                                 .Field("child", &FloatPage::child)
                                 .Field("mask", &FloatPage::mask)
                                 .Field("Cancel", &FloatPage::Cancel)
                                 .Field("Btn_Enter", &FloatPage::Btn_Enter)
                                 .Field("Btn_Cancel", &FloatPage::Btn_Cancel)
                                 .Field("Text_Enter", &FloatPage::Text_Enter)
                                 .Field("Text_Cancel", &FloatPage::Text_Cancel)
                                 .Field("Content", &FloatPage::Content)
                                 .Field("Names", &FloatPage::Names);
    return type;
}

// The instance that wakes last becomes Inst. The dialog starts hidden, whatever state the scene
// was saved in.
void FloatPage::Awake() {
    Inst = this;
    if (Btn_Enter) Btn_Enter->onClick.AddListener([this] { Enter_Fun(); });
    if (Btn_Cancel) Btn_Cancel->onClick.AddListener([this] { Cancel_Fun(); });
    Didable();
}

// Inst is cleared when it still points here, so destroying an older page does not unregister a
// newer one.
void FloatPage::OnDestroy() {
    if (Inst == this) Inst = nullptr;
}

FloatPage* FloatPage::SetContent(const std::string& content, Action ok, Action no) {
    if (!Inst) {
        engine::log::Error("FloatPage is not in the scene; message: {}", content);
        return nullptr;
    }
    return Inst->ShowFloat(content, std::move(ok), std::move(no));
}

FloatPage* FloatPage::ShowFloat(const std::string& content, Action ok, Action no) {
    EnterAction = std::move(ok);
    CancelAction = std::move(no);
    // The cancel button follows the action: passing nullptr for `no` leaves a dialog with just the
    // OK button.
    if (Cancel) Cancel->SetActive(static_cast<bool>(CancelAction));
    // Kept as well as shown, so that ContentText can answer even when no Content widget is bound.
    pendingContent_ = content;
    if (Content) Content->SetText(content);
    // Puts the default captions back, so custom ones from an earlier message do not carry over.
    // SetNames with custom captions therefore has to come after the filling.
    return SetNames("", "");
}

// An empty string means "use the default". With the initial Names, SetNames("", "") gives "确定" on
// OK and "取消" on cancel. Names comes from scene data and may be shorter: with one entry, index 1
// is out of range and the OK caption becomes empty.
FloatPage* FloatPage::SetNames(const std::string& enter, const std::string& cancel) {
    auto label = [this](const std::string& given, size_t index) {
        return !given.empty() ? given : (index < Names.size() ? Names[index] : std::string());
    };
    if (Text_Enter) Text_Enter->SetText(label(enter, 1));
    if (Text_Cancel) Text_Cancel->SetText(label(cancel, 0));
    return this;
}

FloatPage* FloatPage::Show() {
    if (child) child->SetActive(true);
    if (mask) mask->SetActive(true);
    if (element()) element()->SetAsLastSibling();  // over every page
    return this;
}

FloatPage* FloatPage::Enter_Fun() {
    Action action = EnterAction;  // a copy: the action may fill the dialog again
    if (action) action();
    return Didable();
}

FloatPage* FloatPage::Cancel_Fun() {
    // Copied as in Enter_Fun: if the action assigned CancelAction while running from it, it would
    // destroy the closure being executed.
    Action action = CancelAction;
    if (action) action();
    return Didable();
}

FloatPage* FloatPage::Didable() {
    if (child) child->SetActive(false);
    if (mask) mask->SetActive(false);
    return this;
}

bool FloatPage::IsShowing() const { return child && mask && child->ActiveSelf() && mask->ActiveSelf(); }

std::string FloatPage::ContentText() const { return Content ? Content->text() : pendingContent_; }
