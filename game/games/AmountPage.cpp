/*
 * Shows one of three faces of a cash activity (joined, on offer, preview of the next) and sends
 * the sign-up. UpdateUI runs on each showing and after a granted sign-up; it turns the stored
 * amount and date into a state number, which SetUIContent turns into texts. activityAmount links
 * display and button: it differs from -1 only when an offer was put up, and JoinActivity sends
 * nothing at -1. A routine refreshes the time left to midnight from Start until OnDestroy.
 */
#include "game/games/AmountPage.h"

#include "engine/base/DateTime.h"
#include "engine/base/Log.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/TipsPage.h"
#include "game/widgets/ImageText.h"

#include <cstdio>

namespace {
constexpr const char* kJoinedBanner = "报<size=10> </size>名<size=10> </size>成<size=10> </size>功";
constexpr const char* kOfferBanner =
    "报<size=10> </size>名<size=10> </size>参<size=10> </size>与<size=10> </size>活<size=10> </size>动";
constexpr const char* kPreviewBanner = "活<size=10> </size>动<size=10> </size>预<size=10> </size>告";
}  // namespace

const engine::meta::TypeInfo& AmountPage::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<AmountPage, UIRoot<AmountPage>>("AmountPage")
                                 .Field("EndText", &AmountPage::EndText)
                                 .Field("activityAmount", &AmountPage::activityAmount)
                                 .Field("CurrAmount", &AmountPage::CurrAmount)
                                 QUIZ_PROPERTY_FIELD(AmountPage, ActivityNumber)
                                 QUIZ_PROPERTY_FIELD(AmountPage, Msg)
                                 QUIZ_PROPERTY_FIELD(AmountPage, CutDownTime)
                                 QUIZ_PROPERTY_FIELD(AmountPage, CurrActivityState)
                                 QUIZ_PROPERTY_FIELD(AmountPage, TimeActive)
                                 .Method("JoinActivity", &AmountPage::JoinActivity);
    return type;
}

// The search resumes behind each inserted value, so a value holding its own key cannot loop
// forever. {0} is filled before {1}, so a {1} inside the first value is replaced as well.
std::string AmountPage::Fill(const std::string& format, const std::string& a, const std::string& b) {
    std::string out = format;
    auto put = [&out](const std::string& key, const std::string& value) {
        for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
            out.replace(at, key.size(), value);
    };
    put("{0}", a);
    put("{1}", b);
    return out;
}

void AmountPage::Awake() { UIRoot<AmountPage>::Awake(); }

// The routine waits a second before its first update, so the text is set here once beforehand.
void AmountPage::Start() {
    UpdateTime();
    countdown_ = engine::StartRoutine(CutDownTiem(), this, "AmountPage");
}

void AmountPage::OnDestroy() {
    engine::StopRoutine(countdown_);
    UIRoot<AmountPage>::OnDestroy();
}

engine::Routine AmountPage::CutDownTiem() {
    for (;;) {
        co_await engine::WaitSecondsRealtime(1.0);
        // The loop goes on while the page is hidden but skips the work; UpdateUI brings the time
        // up to date at the next showing.
        if (element()->ActiveInHierarchy()) UpdateTime();
    }
}

void AmountPage::OnUIShowBefor() { UpdateUI(); }

void AmountPage::SetEndText(const std::string& text) {
    endText_ = text;
    if (EndText) EndText->SetText(text);
}

void AmountPage::UpdateUI() {
    // Withdraws the last offer first; only the -2 branch of SetUIContent puts an amount back.
    activityAmount = -1;
    const AmountConfig empty;
    const AmountConfig& config = ConfigInfo::AmountConfig ? *ConfigInfo::AmountConfig : empty;
    AmountConfig::Item item = config.GetActivity(UserInfo::ActivityAmount);
    const int32_t state = config.CheckActivState(item, UserInfo::ActivityDate, engine::DateTime::Now());
    // State -2 means an offer, and what is offered here is the table's default activity rather
    // than the looked-up row.
    if (state == -2) item = config.GetDefualtActivity();
    SetUIContent(item, state);
    UpdateTime();
}

void AmountPage::SetUIContent(const AmountConfig::Item& item, int32_t state) {
    const std::string amount = std::to_string(item.Amount);
    if (state == -1) {
        SetMsg(Fill(CashExchangeMsg, amount));
        SetTimeActive(true);
        SetEndText("报名成功");
        SetCurrActivityState(kJoinedBanner);
    } else if (state == -2) {
        activityAmount = item.Amount;
        SetMsg(Fill(JoinMsg, amount));
        SetTimeActive(true);
        SetEndText("");
        SetCurrActivityState(kOfferBanner);
    } else {
        const AmountConfig& config = *ConfigInfo::AmountConfig;  // a state ≥ 0 comes from a table row
        if (state >= static_cast<int32_t>(config.Items.size())) {
            engine::log::Error("activity state {} beyond the {} activities", state, config.Items.size());
            SetUIContent(config.GetDefualtActivity(), -2);
            return;
        }
        // A state of 0 or more is the index of the next activity, while item is still the one that
        // ended and supplies the amount in the end text.
        const AmountConfig::Item& next = config.Items[static_cast<size_t>(state)];
        const int32_t days = Utils::TimeOverOneDay(engine::DateTime::Now(), UserInfo::ActivityDate);
        const int32_t wait = next.Need_Day > 0 ? next.Need_Day : 1;
        // With a wait of 3, a day difference of 1 previews 3 days and a difference of 3 previews
        // 1; from 4 on the activity is offered. The preview therefore never shows less than 1.
        if (wait < days) {
            SetUIContent(next, -2);
            // The nested call has already set the number for its own activity; going on would
            // overwrite it with the ended one's amount.
            return;
        }
        SetEndText(amount + "元活动已结束");
        SetMsg(Fill(ActivityMsg, std::to_string(wait - days + 1), std::to_string(next.Amount)));
        SetTimeActive(false);
        SetCurrActivityState(kPreviewBanner);
    }
    SetActivityNumber(amount);
}

void AmountPage::UpdateTime() {
    // One reading of the clock serves both the date and the time. At 22:58:57 there are 3663
    // seconds left, shown as 01:01:03; at midnight sharp it reads 24:00:00.
    const engine::DateTime now = engine::DateTime::Now();
    const int64_t left = static_cast<int64_t>((now.Date().AddDays(1) - now).TotalSeconds());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(left / 3600), static_cast<int>(left / 60 % 60),
                  static_cast<int>(left % 60));
    SetCutDownTime(buf);
}

void AmountPage::JoinActivity() {
    if (activityAmount == -1 || joining_) return;
    // Kept apart from activityAmount because UpdateUI can reset that before the answer arrives,
    // and the success callback must store the amount that was sent.
    CurrAmount = activityAmount;
    joining_ = true;
    HttpHandler::PostRequest(
        "/game/update", {{"activityAmount", std::to_string(CurrAmount)}},
        [this](const nlohmann::json&) {
            joining_ = false;
            UserInfo::ActivityAmount = CurrAmount;
            UserInfo::ActivityDate = engine::DateTime::Now();
            UpdateUI();
        },
        HttpHandler::RefusalCallback([this](const std::string& msg) {
            joining_ = false;
            TipsPage::ShowTip(msg);
        }));
}
