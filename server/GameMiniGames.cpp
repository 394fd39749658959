// Roulette, lucky numbers, scratch cards and feedback.
#include "server/GameHelpers.h"

#include "engine/base/Log.h"
#include "engine/crypto/Crypto.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace server {

using nlohmann::json;
using namespace game_detail;

// ---------------------------------------------------------------------------------------------
// Roulette

Reply Game::Roulette(Player& p, const Form&, std::int64_t now) {
    // A lotteryCount of zero or less in the tables means 20 spins, not none.
    const int budget = tables_.lotteryCount > 0 ? tables_.lotteryCount : 20;
    if (p.rouletteCount >= budget) return Reply::Fail(kRefused, "今日抽奖次数用完");
    if (tables_.lotteryItems.empty()) return Reply::Fail(kRefused, "转盘暂未开放");
    std::vector<int> weights;
    int total = 0;
    for (const auto& it : tables_.lotteryItems) {
        auto w = rules_.rouletteWeights.find(it.id);
        weights.push_back(w == rules_.rouletteWeights.end() ? 0 : std::max(0, w->second));
        total += weights.back();
    }
    // When every weight is zero or missing, all items get weight 1. This keeps total at 1 or more,
    // so the roll has a valid range and the loop below stops inside the list.
    if (total == 0) std::fill(weights.begin(), weights.end(), 1), total = static_cast<int>(weights.size());
    // The roll walks the weights, taking off each one it passes. With weights 5, 0, 3 a roll of 5
    // becomes 0 at the first item, passes the zero weight, and stops at the third, so a
    // zero-weight item can't be picked.
    std::int64_t roll = Rand(0, total - 1);
    std::size_t k = 0;
    while (roll >= weights[k]) roll -= weights[k++];
    const LotteryItem& item = tables_.lotteryItems[k];
    // Type 1 gives phone shards, 2 coins and 3 cash; an item of another type pays nothing but
    // still uses up a spin.
    if (item.type == 1) {
        p.phoneShard += item.num;
    } else if (item.type == 2) {
        if (!Pay(p, item.num, "roulette", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    } else if (item.type == 3) {
        // PayCash takes fen, so a num of 2 is paid as 200.
        PayCash(p, item.num * 100LL, "roulette", item.id, now);
    }
    // Counted only after the payout, so a failed coin payment leaves the day's spins as they were.
    ++p.rouletteCount;
    p.rouletteMs = now;
    Reply r;
    r.data = {{"lotteryId", item.id}, {"num", item.num}, {"count", p.rouletteCount}};
    return r;
}

// ---------------------------------------------------------------------------------------------
// Lucky numbers

std::vector<int> Game::DrawFor(std::int64_t day) {
    // The first call for a day draws and stores its numbers; later calls read them back, so all
    // players are judged against the same draw.
    if (auto stored = store_.DrawNumbers(day)) return ParseNumbers(*stored);
    std::vector<int> pool;
    for (int i = 1; i <= rules_.lotteryMaxNumber; ++i) pool.push_back(i);
    std::vector<int> draw;
    // Partial shuffle: step i swaps a random entry from position i onward into place i, so the
    // five numbers differ. The pool must hold at least five numbers.
    for (int i = 0; i < 5; ++i) {
        const auto j = static_cast<std::size_t>(Rand(i, static_cast<std::int64_t>(pool.size()) - 1));
        std::swap(pool[static_cast<std::size_t>(i)], pool[j]);
        draw.push_back(pool[static_cast<std::size_t>(i)]);
    }
    // The sixth number comes from the full range again and may equal one of the first five.
    draw.push_back(static_cast<int>(Rand(1, rules_.lotteryMaxNumber)));
    store_.SetDrawNumbers(day, NumbersText(draw));
    return draw;
}

// Settles the player's latest day once its draw moment has come, otherwise shows the picks of the
// day still open. Type 1 is an unclaimed win, 2 a loss from today, 0 open for picks. The other
// lottery handlers all act on this view.
Game::LotteryView Game::Lottery(const Player& p, std::int64_t now) {
    LotteryView v;
    const auto latest = store_.LatestLotteryDay(p.id);
    if (latest && now >= DrawMoment(*latest)) {
        const auto draw = DrawFor(*latest);
        json groups = json::array();
        std::int64_t gold = 0;
        for (const auto& text : store_.LotteryGroups(p.id, *latest)) {
            const auto g = ParseNumbers(text);
            std::vector<int> win;
            int main = 0;
            for (std::size_t i = 0; i < 5 && i < g.size(); ++i)
                if (std::find(draw.begin(), draw.begin() + 5, g[i]) != draw.begin() + 5) { win.push_back(g[i]); ++main; }
            const bool extra = g.size() == 6 && draw.size() == 6 && g[5] == draw[5];
            if (extra) win.push_back(g[5]);
            // The row is the count of main matches, the column whether the sixth number matched
            // too: three matches pay lotteryPrizes[3].first, or .second with the sixth.
            const auto& row = rules_.lotteryPrizes[static_cast<std::size_t>(std::min(main, 5))];
            const std::int64_t prize = extra ? row.second : row.first;
            gold += prize;
            // Group state 2 is a win and 1 a loss; picks still waiting for their draw carry 0
            // below.
            groups.push_back({{"numbers", text}, {"state", prize > 0 ? 2 : 1}, {"winNum", NumbersText(win)},
                              {"luckNumbers", NumbersText(draw)}});
        }
        const bool claimed = store_.LotteryClaimed(p.id, *latest);
        // An unclaimed win is returned whatever the current day is, while a loss shows only until
        // the zone's day changes. A claimed win falls through to the open picks.
        if (gold > 0 && !claimed) return {1, *latest, groups, gold};
        if (gold == 0 && ZoneDay(now) == *latest) return {2, *latest, groups, 0};
    }
    // From today's draw moment on, new picks count for tomorrow.
    std::int64_t day = ZoneDay(now);
    if (now >= DrawMoment(day)) ++day;
    v.type = 0;
    v.day = day;
    for (const auto& text : store_.LotteryGroups(p.id, day))
        v.groups.push_back({{"numbers", text}, {"state", 0}, {"winNum", "[]"}, {"luckNumbers", "[]"}});
    return v;
}

Reply Game::GetNumber(Player& p, const Form&, std::int64_t now) {
    const auto v = Lottery(p, now);
    Reply r;
    r.data = {{"type", v.type}, {"currentNumber", v.groups}};
    return r;
}

Reply Game::SelectNumber(Player& p, const Form& f, std::int64_t now) {
    auto it = f.find("number");
    if (it == f.end()) return BadField("number");
    std::vector<int> nums;
    try {
        const auto j = json::parse(it->second);
        if (!j.is_array() || j.size() != 6) return BadField("number");
        for (const auto& e : j) {
            if (!e.is_number_integer()) return BadField("number");
            // Checked at full width before narrowing, so that 2^32 + 1 is not taken for 1.
            const bool fits = e.is_number_unsigned() ? e.get<std::uint64_t>() <= static_cast<std::uint64_t>(rules_.lotteryMaxNumber)
                                                     : e.get<std::int64_t>() >= 1 && e.get<std::int64_t>() <= rules_.lotteryMaxNumber;
            if (!fits) return Reply::Fail(kRefused, "号码超出范围");
            nums.push_back(static_cast<int>(e.get<std::int64_t>()));
        }
    } catch (...) {
        return BadField("number");
    }
    // Only the first five must differ: 1,2,3,4,5,5 is accepted, just as a draw may repeat a number
    // in sixth place.
    std::set<int> first(nums.begin(), nums.begin() + 5);
    if (first.size() != 5) return Reply::Fail(kRefused, "前五个号码不能重复");
    // Catches 0, which is parsed as unsigned and passes the upper-bound check above.
    for (int n : nums)
        if (n < 1 || n > rules_.lotteryMaxNumber) return Reply::Fail(kRefused, "号码超出范围");
    const auto v = Lottery(p, now);
    // An unclaimed win blocks new picks until it is claimed, a loss until the zone's day changes.
    if (v.type != 0) return Reply::Fail(kRefused, "请先查看本期开奖结果");
    if (static_cast<int>(v.groups.size()) >= rules_.lotteryMaxGroups) return Reply::Fail(kRefused, "本期选号次数已用完");
    store_.AddLotteryGroup(p.id, v.day, NumbersText(nums), now);
    return Reply();
}

// The prize is worked out again from the stored groups and draw; nothing in the form affects it.
Reply Game::ReceiveLottery(Player& p, const Form&, std::int64_t now) {
    const auto v = Lottery(p, now);
    if (v.type != 1) return Reply::Fail(kRefused, "没有可领取的奖金");
    if (!Pay(p, v.gold, "lottery", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    // This mark is what stops Lottery from returning type 1 for the day again, so a second claim
    // is refused.
    store_.SetLotteryClaimed(p.id, v.day, v.gold, now);
    Reply r;
    r.data = {{"gold", v.gold}};
    return r;
}

// ---------------------------------------------------------------------------------------------
// Scratch cards

Reply Game::BeforeScratch(Player& p, const Form&, std::int64_t) {
    // scratchCount rises in AfterScratch, so opening a card doesn't use it up.
    if (p.scratchCount >= rules_.scratchCardsPerBatch) return Reply::Fail(kRefused, "本轮刮刮卡已刮完，请等待刷新");
    if (p.scratchType == 0) {  // an open card keeps its prize: opening it again draws nothing new
        int total = 0;
        for (const auto& s : rules_.scratchPrizes) total += std::max(0, s.weight);
        // With all weights zero the roll is 0, no row matches, and the first prize stays picked.
        // The prize list must not be empty.
        std::int64_t roll = Rand(0, std::max(1, total) - 1);
        const ScratchPrize* pick = &rules_.scratchPrizes.front();
        for (const auto& s : rules_.scratchPrizes) {
            if (roll < std::max(0, s.weight)) { pick = &s; break; }
            roll -= std::max(0, s.weight);
        }
        // Type 0 means no open card, so prize rows need a non-zero type for AfterScratch to accept
        // the card.
        p.scratchType = pick->type;
        p.scratchValue = pick->value;
    }
    Reply r;
    r.data = {{"type", p.scratchType}, {"value", p.scratchValue}};
    return r;
}

Reply Game::AfterScratch(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t gold = 0;
    if (!GetInt(f, "gold", gold, err)) return err;
    if (p.scratchType == 0) return Reply::Fail(kRefused, "请先刮开卡片");
    const std::int64_t v = p.scratchValue;
    // The client names the amount, but only one, three or four times the stored prize passes: a
    // card of 50 allows 50, 150 or 200, not 100.
    if (gold != v && gold != 3 * v && gold != 4 * v) return Reply::Fail(kRefused, "奖励金额不正确");
    if (!Pay(p, gold, "scratch", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    ++p.scratchCount;
    p.scratchMs = now;
    // Closing the card refuses a repeat of this call and lets BeforeScratch draw a new one.
    p.scratchType = 0;
    p.scratchValue = 0;
    Reply r;
    r.data = {{"guagualeDate", now}};
    return r;
}

// ---------------------------------------------------------------------------------------------

Reply Game::Feedback(Player& p, const Form& f, std::int64_t now) {
    auto it = f.find("context");
    if (it == f.end()) return BadField("context");
    if (!ValidUtf8(it->second)) return Reply::Fail(kBadRequest, "反馈内容包含无法识别的字符，请修改后再提交");
    if (IsBlank(it->second)) return Reply::Fail(kBadRequest, "反馈内容不能为空");
    // The limit counts characters, not bytes: three Chinese characters take nine bytes but count
    // as 3. The UTF-8 check comes first because the count relies on well-formed text.
    if (Utf8Length(it->second) > static_cast<std::size_t>(rules_.feedbackMaxChars)) return Reply::Fail(kRefused, "反馈内容太长了");
    store_.AddFeedback(p.id, it->second, now);
    return Reply();
}

}  // namespace server
