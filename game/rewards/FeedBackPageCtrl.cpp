#include "game/rewards/FeedBackPageCtrl.h"

#include "engine/base/Log.h"
#include "engine/gui/InputField.h"
#include "engine/gui/Selectable.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/TipsPage.h"


namespace {

// Spaces, tabs, line breaks and the ideographic space of a Chinese keyboard only.
bool Blank(std::string s) {
    for (size_t at; (at = s.find("\xE3\x80\x80")) != std::string::npos;) s.erase(at, 3);
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

const engine::meta::TypeInfo& FeedBackPageCtrl::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<FeedBackPageCtrl, engine::Component>("FeedBackPageCtrl")
                                 .Field("child", &FeedBackPageCtrl::child)
                                 .Field("mask", &FeedBackPageCtrl::mask)
                                 .Field("InputField", &FeedBackPageCtrl::InputField)
                                 .Field("PostBtn", &FeedBackPageCtrl::PostBtn)
                                 .Field("CloseBtn", &FeedBackPageCtrl::CloseBtn);
    return type;
}

void FeedBackPageCtrl::OnDestroy() { *alive_ = false; }

void FeedBackPageCtrl::Awake() {
    if (InputField) {
        InputField->SetCharacterLimit(MaxLength);
        InputField->SetLineType(engine::gui::InputField::LineType::MultiLineNewline);
    }
    if (PostBtn) PostBtn->onClick.AddListener([this] { PostOnclick(); });
    if (CloseBtn) CloseBtn->onClick.AddListener([this] { CloseOnclick(); });
    if (child) child->SetActive(false);
    if (mask) mask->SetActive(false);
}

bool FeedBackPageCtrl::IsShowing() const { return child && child->ActiveSelf(); }

void FeedBackPageCtrl::Show(const std::string& text) {
    if (InputField) InputField->SetText(text);
    if (child) child->SetActive(true);
    if (mask) mask->SetActive(true);
    if (element()) element()->SetAsLastSibling();
}

void FeedBackPageCtrl::ShowPage() {
    if (posting_) return;  // the last text is still on its way; its reply reopens the page if refused
    Show("");
}

void FeedBackPageCtrl::CloseOnclick() {
    if (child) child->SetActive(false);
    if (mask) mask->SetActive(false);
}

void FeedBackPageCtrl::PostOnclick() {
    if (posting_ || !InputField) return;
    const std::string text = InputField->text();
    if (Blank(text)) return;  // nothing to send: the page stays as it is
    posting_ = true;
    CloseOnclick();
    // The thanks wait for the server: a refusal shows its message and gives the text back.
    HttpHandler::PostRequest(
        "/game/userQuestion", {{"context", text}},
        [this, alive = alive_](const nlohmann::json&) {
            if (!*alive) return;
            posting_ = false;
            TipsPage::ShowTip(ThanksText);
        },
        [this, alive = alive_, text](const std::string& msg) {
            if (!*alive) return;
            posting_ = false;
            engine::log::Warning("feedback refused: {}", msg);
            TipsPage::ShowTip(msg);
            Show(text);
        });
}
