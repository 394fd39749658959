// The bot's rows for the start-up pop-ups: the novice red packets, the daily sign-in and the
// privacy agreement (consent, or with refuseAgreement the refusal that quits). Each waits as a player would (the page's own delays plus a moment to read),
// then taps through the pointer path; the seeded source picks the path.
#include "game/bot/QuizBot.h"

#include "engine/base/Log.h"
#include "engine/gui/Selectable.h"
#include "engine/scene/Element.h"
#include "game/rewards/AgreementPage.h"
#include "game/rewards/NoviceRedPage.h"
#include "game/rewards/SignPage.h"

bool QuizBot::HandleRewardPages(double now) {
    auto since = [&](const std::string& screen) {
        if (popup_ != screen) {
            popup_ = screen;
            popupSince_ = now;
            linksTapped_ = 0;
        }
        return now - popupSince_;
    };
    auto tapped = [&] { popupSince_ = now; };  // the next tap waits again

    if (auto* agreement = AgreementPage::Instance(); agreement && agreement->IsShowing()) {
        if (since("agreement") < 1.0) return true;
        // A player may read a policy first; a bot that takes every path reads both.
        const int links = options_.everyPath ? 2 : 1;
        if (linksTapped_ < links && (options_.everyPath || random_.Value() < 0.5f)) {
            const bool policy = Choose("agreement link", {{"policy", 0.5f}, {"service", 0.5f}}) == "policy";
            engine::log::Info("bot: agreement → {}", policy ? "《隐私政策》" : "《用户协议》");
            Click((policy ? agreement->PrivacyBtn : agreement->ServiceBtn)->element(), "a policy link");
            linksTapped_ += 1;
            tapped();
            return true;
        }
        if (options_.refuseAgreement) {
            // The game quits at once: the run ends with the game's own exit code.
            engine::log::Info("bot: agreement → 不同意");
            Click(agreement->RefuseBtn->element(), "the refuse button");
            tapped();
            return true;
        }
        engine::log::Info("bot: agreement → 同意");
        Click(agreement->AgreeBtn->element(), "the consent button");
        tapped();
        return true;
    }
    if (auto* novice = NoviceRedPage::Instance(); novice && novice->IsShowing()) {
        const std::string screen = "novice " + std::to_string(novice->redCount);
        if (since(screen) < 1.0 || novice->Claiming()) return true;
        if (novice->redCount == 1) {
            engine::log::Info("bot: novice red packet → claim");
            Click(novice->Red1Btn->element(), "the first red packet");
        } else if (novice->redCount == 2 && (Choose("novice", {{"double", 0.7f}, {"close", 0.3f}}) == "double" ||
                                              !novice->CloseBtn->ActiveInHierarchy())) {
            engine::log::Info("bot: novice red packet → double");
            Click(novice->Red2Btn->element(), "the second red packet");
        } else if (novice->redCount == 2) {
            engine::log::Info("bot: novice red packet → close");
            Click(novice->CloseButton->element(), "the close button");
        } else {
            engine::log::Info("bot: novice red packet → 开心收下");
            Click(novice->DoneBtn->element(), "the final button");
        }
        tapped();
        return true;
    }
    if (SignPage* sign = SignPage::ins; sign && sign->IsShowing()) {
        if (since("sign-in") < 2.5 || sign->Requesting()) return true;
        engine::Element* root = sign->element();
        if (sign->CloseBtn()) {
            engine::log::Info("bot: sign-in → close");
            Click(root->Find("child/Bg/Close"), "the sign-in's close button");
        } else if (Choose("sign-in", {{"double", 0.6f}, {"normal", 0.4f}}) == "double") {
            engine::log::Info("bot: sign-in → double");
            Click(root->Find("child/Bg/Double"), "the double sign-in");
        } else {
            engine::log::Info("bot: sign-in → normal");
            Click(root->Find("child/Bg/Normal"), "the normal sign-in");
        }
        tapped();
        return true;
    }
    popup_.clear();
    return false;
}
