// Levels, red packets, sign-in, missions, withdrawals and histories.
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
// Levels and red packets

Reply Game::LevelSync(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    bool win = false, dbl = false;
    std::int64_t level = 0, hp = 0;
    // All four fields must parse, but the reported hp decides nothing: lives are taken from p.hp.
    if (!GetFlag(f, "isWin", win, err) || !GetFlag(f, "isDouble", dbl, err) || !GetInt(f, "level", level, err) ||
        !GetInt(f, "hp", hp, err))
        return err;
    Reply r;
    if (dbl) {
        if (!win) return BadField("isDouble");
        // Doubling is a second request after a win. It must name the level just won, and
        // doubleLevel must still hold it; -1 means nothing is left to double.
        if (p.doubleLevel < 0 || level != p.doubleLevel || level != p.level)
            return Reply::Fail(kRefused, "本关奖励不能再翻倍了");
        if (!Pay(p, p.doubleAmount, "level_double", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
        r.data = {{"diamondTotal", p.diamond}, {"diamond", p.doubleAmount}, {"doubleEnergy", 0}, {"double", false}};
        // Clearing both fields makes the doubling payable once per win.
        p.doubleLevel = -1;
        p.doubleAmount = 0;
        return r;
    }
    // Only the next level is accepted: with p.level at 7 the report must say 8. A loss leaves
    // p.level alone, so the same level is reported again.
    if (level != p.level + 1) return Reply::Fail(kRefused, "关卡进度不一致，请重新进入游戏");
    if (now - p.lastLevelMs < rules_.minLevelMillis) return Reply::Fail(kRefused, "答题太快了，请认真听歌");
    if (p.hp <= 0) return Reply::Fail(kRefused, "生命值不足，请等待恢复");
    // Wins and losses both restart the minimum interval; the doubling request above neither checks
    // nor restarts it.
    p.lastLevelMs = now;
    if (!win) {
        // Below the maximum a restore period is already running, and moving hpMs would start it
        // over.
        if (p.hp >= tables_.hp.max) p.hpMs = now;  // the restore period starts with the first lost life
        --p.hp;
        r.data = {{"diamondTotal", p.diamond}, {"diamond", 0}, {"doubleEnergy", 0}, {"double", false}};
        return r;
    }
    const std::int64_t coins = Rand(rules_.levelCoinsMin, rules_.levelCoinsMax);
    if (!Pay(p, coins, "level", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    ++p.level;
    // The red-packet bar: one step per level; a full bar earns one packet.
    const RedpocketRow* row = tables_.RedpocketFor(p.adRedCount);
    // With an interval of 3 the bar goes 1, 2, 3, and the next win sets it back to 1 and adds a
    // pending packet. Raising adRedCount can select another table row, and so another interval,
    // for the next round. Without a usable row the interval is 10.
    const std::int64_t interval = row && row->interval > 0 ? row->interval : 10;
    if (p.redEnergy < interval) {
        ++p.redEnergy;
    } else {
        p.redEnergy = 1;
        ++p.redPending;
        ++p.adRedCount;
    }
    // Opens the doubling for this win and replaces one left unused from an earlier level.
    p.doubleLevel = p.level;
    p.doubleAmount = coins;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", coins}, {"doubleEnergy", coins}, {"double", true}};
    return r;
}

// One path serves several unrelated updates. The first field found, in the order adType, guaguale,
// activityAmount, hp, redEnergy, decides what happens, and the others are ignored.
Reply Game::Update(Player& p, const Form& f, std::int64_t now) {
    Reply err, r;
    if (f.count("adType")) {
        std::int64_t type = 0;
        if (!GetInt(f, "adType", type, err)) return err;
        if (type == 0) {
            // Packets are earned in LevelSync; each claim here takes one from redPending, after
            // the payment has gone through.
            if (p.redPending <= 0) return Reply::Fail(kRefused, "没有可领取的红包");
            const RedpocketRow* row = tables_.RedpocketFor(p.adRedCount);
            // The amount is drawn on the server from the table row, or from 100 to 500 when there
            // is none.
            const std::int64_t amount = row ? Rand(row->rewardMin, row->rewardMax) : Rand(100, 500);
            if (!Pay(p, amount, "red_packet", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
            --p.redPending;
            r.data = {{"redDiamond", amount}, {"diamondTotal", p.diamond}};
            return r;
        }
        if (type == 1) {
            // The rank is that of the level about to be played, hence the + 1. Only this rank's
            // reward is paid, and figurePaid then shuts out this rank and all lower ones.
            const int rank = tables_.RankFor(p.level + 1);
            const FigureRow* fig = tables_.Figure(rank);
            if (!fig || fig->rewardNum <= 0 || rank <= p.figurePaid) return Reply::Fail(kRefused, "暂无可领取的升级奖励");
            if (!Pay(p, fig->rewardNum, "level_up", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
            p.figurePaid = rank;
            r.data = {{"redDiamond", fig->rewardNum}, {"diamondTotal", p.diamond}};
            return r;
        }
        return BadField("adType");
    }
    if (f.count("guaguale")) {
        if (f.at("guaguale") != "1") return BadField("guaguale");
        // scratchEarlyMillis lets the renewal come a little early: with a 60-second refresh and
        // 2000 ms of tolerance it is accepted from 58 seconds after the last card. With no card
        // scratched there is no wait.
        const std::int64_t due = p.scratchMs + static_cast<std::int64_t>(tables_.scratchRefreshSeconds * 1000.0);
        if (p.scratchCount > 0 && now < due - rules_.scratchEarlyMillis) return Reply::Fail(kRefused, "刮刮卡还未刷新，请稍后再来");
        // A card opened before the renewal keeps its prize, so that its close is still paid.
        p.scratchCount = 0;
        return r;
    }
    if (f.count("activityAmount")) {
        std::int64_t amount = 0;
        if (!GetInt(f, "activityAmount", amount, err)) return err;
        // The offer is decided on the server; the client's amount only has to match it. Signing up
        // resets activityPaid, so progress starts from zero.
        auto offered = OfferedActivity(p, now);
        if (!offered) return Reply::Fail(kRefused, "当前没有可报名的活动");
        if (offered->amount != amount || amount <= 0) return Reply::Fail(kRefused, "活动金额不正确");
        p.activityAmount = amount;
        p.activityMs = now;
        p.activityPaid = 0;
        return r;
    }
    if (f.count("hp")) {
        std::int64_t hp = 0;
        if (!GetInt(f, "hp", hp, err)) return err;
        if (hp < 0 || hp > tables_.hp.max) return BadField("hp");
        // Lives only rise here (restore timer or video); they fall only through level reports.
        if (hp > p.hp) {
            p.hp = hp;
            // Reaching the maximum moves hpMs to now; a partial rise leaves the running restore
            // period alone.
            if (p.hp >= tables_.hp.max) p.hpMs = now;
        }
        // A value at or below the stored lives is answered as a success but changes nothing.
        return r;
    }
    if (f.count("redEnergy")) {
        std::int64_t energy = 0;
        if (!GetInt(f, "redEnergy", energy, err)) return err;
        // Drops all pending packets, not just one. The number sent must parse but isn't stored,
        // and the bar in p.redEnergy stays as it is.
        p.redPending = 0;  // the player closed the red-packet page without taking it
        return r;
    }
    return Reply::Fail(kBadRequest, "请求参数错误");
}

// noviceStage goes from 0 to 1 here and to 2 in NoviceRedDouble, so each part is paid once and in
// that order.
Reply Game::NoviceRed(Player& p, const Form&, std::int64_t now) {
    if (p.noviceStage != 0) return Reply::Fail(kRefused, "新人红包已领取");
    if (!Pay(p, rules_.noviceFirst, "novice", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    p.noviceStage = 1;
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", rules_.noviceFirst}};
    return r;
}

Reply Game::NoviceRedDouble(Player& p, const Form&, std::int64_t now) {
    // Stage 0 and stage 2 are refused separately so that the player learns whether the first
    // packet is still to be taken or both are gone.
    if (p.noviceStage == 0) return Reply::Fail(kRefused, "请先领取新人红包");
    if (p.noviceStage != 1) return Reply::Fail(kRefused, "新人红包已领取");
    if (!Pay(p, rules_.noviceDouble, "novice_double", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    p.noviceStage = 2;
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", rules_.noviceDouble}};
    return r;
}

// ---------------------------------------------------------------------------------------------
// Sign-in and missions

Reply Game::SignDay(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t isDouble = 0, day = 0;
    // isDouble is read as a plain integer here: 1 doubles the reward, and any other number counts
    // as a single sign-in.
    if (!GetInt(f, "isDouble", isDouble, err) || !GetInt(f, "signDayNum", day, err)) return err;
    const auto rows = static_cast<std::int64_t>(tables_.signs.size());
    if (rows == 0) return Reply::Fail(kRefused, "签到活动未开放");
    // lastSignMs of 0 means never signed in. Calendar days are compared, not 24 hours, so a
    // sign-in at 23:59 UTC allows the next at 00:00.
    if (p.lastSignMs > 0 && UtcDay(now) == UtcDay(p.lastSignMs)) return Reply::Fail(kRefused, "今天已经签到过了，明天再来吧");
    if (p.signDay >= rows) return Reply::Fail(kRefused, "本轮签到已完成");
    if (day != p.signDay + 1) return Reply::Fail(kRefused, "签到天数不正确");
    // signDay counts finished days and so is also the index of the next row: at 2 the client must
    // send day 3, which pays signs[2]. It must not be raised before this read.
    const std::int64_t reward = tables_.signs[static_cast<std::size_t>(p.signDay)].reward * (isDouble == 1 ? 2 : 1);
    if (!Pay(p, reward, isDouble == 1 ? "sign_double" : "sign", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    ++p.signDay;
    p.lastSignMs = now;
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", reward}, {"signDay", p.signDay}};
    return r;
}

Reply Game::ReceiveTask(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t id = 0;
    bool dbl = false;
    if (!GetInt(f, "taskId", id, err) || !GetFlag(f, "isDouble", dbl, err)) return err;
    const TaskRow* row = FindById(tables_.tasks, id);
    if (!row) return Reply::Fail(kRefused, "任务不存在");
    // The claim has three states: absent is not yet claimed, false is claimed once, true is
    // claimed and doubled.
    const auto claim = store_.TaskClaim(p.id, id);
    if (!dbl) {
        if (claim) return Reply::Fail(kRefused, "任务奖励已领取");
        if (p.level < row->goal) return Reply::Fail(kRefused, "任务还没有完成");
    } else {
        // Doubling is a second payment of the same reward, so a reward of 50 comes to 100 over
        // both calls. The level goal isn't checked again, as the first claim required it.
        if (!claim) return Reply::Fail(kRefused, "请先领取任务奖励");
        if (*claim) return Reply::Fail(kRefused, "翻倍奖励已领取");
    }
    if (!Pay(p, row->reward, dbl ? "task_double" : "task", now)) return Reply::Fail(kServerError, "服务器繁忙，请稍后再试");
    store_.SetTaskClaim(p.id, id, dbl);
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"diamond", row->reward}, {"taskIds", store_.TaskIds(p.id)}};
    return r;
}

Reply Game::ReceiveCashTask(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t id = 0;
    if (!GetInt(f, "cashId", id, err)) return err;
    const CashTaskRow* row = FindById(tables_.cashTasks, id);
    if (!row) return Reply::Fail(kRefused, "任务不存在");
    const auto done = store_.CashTaskIds(p.id);
    if (std::find(done.begin(), done.end(), id) != done.end()) return Reply::Fail(kRefused, "该现金任务已领取");
    // Cash tasks compare the rank of the next level with the goal, the same rank the level-up
    // reward in Update uses.
    if (tables_.RankFor(p.level + 1) < row->goal) return Reply::Fail(kRefused, "等级还没有达到要求");
    if (!p.wxOpenid) return Reply::Fail(kRefused, "请先绑定微信");
    // The recorded id is what makes a repeat of this claim fail the check above.
    store_.AddCashTask(p.id, id, now);
    // Rounding matters because a yuan amount such as 0.29 times 100 can land just below 29, and
    // plain truncation would lose a fen.
    PayCash(p, std::llround(row->reward * 100.0), "cash_task", id, now);
    p.lastCashId = id;
    return Reply();
}

// ---------------------------------------------------------------------------------------------
// Withdrawals and histories

Reply Game::RedWithdraw(Player& p, const Form& f, std::int64_t now) {
    Reply err;
    std::int64_t id = 0;
    if (!GetInt(f, "redId", id, err)) return err;
    const CashRow* row = FindById(tables_.cash, id);
    if (!row) return Reply::Fail(kRefused, "提现金额不存在");
    if (!p.wxOpenid) return Reply::Fail(kRefused, "请先绑定微信");
    // Rows marked isNew can be cashed once per player. The count is by kind and row id, so cash
    // task payouts don't use it up.
    if (row->isNew && store_.CountWithdrawals(p.id, "withdraw", id) > 0) return Reply::Fail(kRefused, "新人专享金额只能提现一次");
    const std::int64_t fen = std::llround(row->cashNum * 100.0);
    if (fen <= 0) return Reply::Fail(kRefused, "提现金额不正确");
    // The balance check runs first, so MoveCoins is called only when the coins cover cashNeed. The
    // coins are taken before the withdrawal is recorded; if that fails, none is added.
    if (p.diamond < row->cashNeed || !store_.MoveCoins(p, -static_cast<std::int64_t>(row->cashNeed), "withdraw", now))
        return Reply::Fail(kRefused, "金币数量未达到提现要求！");
    store_.AddWithdrawal(p.id, fen, "withdraw", id, now, now);
    ++p.redNum;
    Reply r;
    r.data = {{"diamondTotal", p.diamond}, {"redNum", p.redNum}};
    return r;
}

Reply Game::RedHistory(Player& p, const Form& f, std::int64_t) {
    auto it = f.find("code");
    if (it == f.end()) return BadField("code");
    // The device code in the form must match the stored player's, even though the session has
    // already named the player.
    if (it->second != p.code) return Reply::Fail(kRefused, "设备信息不一致");
    Reply r;
    r.data = json::array();
    // The 50 limits the rows fetched, and those without a deal time are dropped afterwards, so the
    // list can be shorter.
    for (const auto& w : store_.Withdrawals(p.id, 50))
        if (w.dealMs) r.data.push_back({{"amount", w.amountFen}, {"createTime", w.createMs}, {"dealWithTime", *w.dealMs}});
    return r;
}

Reply Game::DiamondHistory(Player& p, const Form& f, std::int64_t) {
    auto it = f.find("code");
    if (it == f.end()) return BadField("code");
    if (it->second != p.code) return Reply::Fail(kRefused, "设备信息不一致");
    auto rows = store_.Ledger(p.id, 50, true);
    std::reverse(rows.begin(), rows.end());  // oldest first; the page shows the newest on top
    Reply r;
    r.data = json::array();
    for (const auto& l : rows) r.data.push_back({{"name", ReasonName(l.reason)}, {"diamond", l.delta}, {"rewardTime", l.timeMs}});
    return r;
}

Reply Game::WxBind(Player& p, const Form& f, std::int64_t now) {
    auto it = f.find("jsCode");
    if (it == f.end() || it->second.empty() || it->second.size() > 256) return BadField("jsCode");
    // The authorisation code stands for the WeChat account: its open id is derived from it.
    const std::string openid = "o" + engine::crypto::ToHex(engine::crypto::Sha256("wx:" + it->second)).substr(0, 27);
    // Keeps one WeChat id to one player. Sending the same code again gives the same id and passes
    // this check and the next, so a repeated bind succeeds.
    if (auto other = store_.FindPlayerByOpenid(openid); other && *other != p.id)
        return Reply::Fail(kRefused, "该微信已绑定其他账号");
    if (p.wxOpenid && *p.wxOpenid != openid) return Reply::Fail(kRefused, "账号已绑定其他微信");
    p.wxOpenid = openid;
    // Done after the id is set. The result goes into redNum, the counter that RedWithdraw raises
    // by one per withdrawal.
    p.redNum += store_.PayPendingWithdrawals(p.id, now);
    Reply r;
    r.data = {{"redNum", p.redNum}};
    return r;
}

Reply Game::WinList(Player&, const Form&, std::int64_t now) {
    Reply r;
    r.data = json::array();
    const int want = std::max(0, rules_.winnersCount);
    // Paid withdrawals from the store come first, with the code cut to eight characters; the
    // entries below only fill the places left.
    for (const auto& w : store_.RecentPaidWithdrawals(want))
        r.data.push_back({{"randId", w.code.substr(0, 8)}, {"amount", YuanText(w.amountFen)}});
    // Topped up with plausible entries, the same all day.
    std::mt19937_64 fill(static_cast<std::uint64_t>(ZoneDay(now)) * 7919u + 17u);
    // The order matters: cash rows come first, then cash tasks, and the picks below favour the
    // first two entries.
    std::vector<std::int64_t> amounts;
    for (const auto& c : tables_.cash) amounts.push_back(std::llround(c.cashNum * 100.0));
    for (const auto& c : tables_.cashTasks) amounts.push_back(std::llround(c.reward * 100.0));
    // An empty list would make the modulo divide by zero and the size minus one wrap round, so 30
    // fen stands in.
    if (amounts.empty()) amounts.push_back(30);
    static constexpr char kHex[] = "0123456789abcdef";
    // Each entry takes eight tag digits and then two more values from the generator. Three times
    // in four the amount is entry 0 or 1, otherwise one from the whole list; the min keeps the
    // index valid when there is a single amount. More real rows only shorten the day's fixed
    // sequence.
    while (static_cast<int>(r.data.size()) < want) {
        std::string tag;
        for (int i = 0; i < 8; ++i) tag.push_back(kHex[fill() % 16]);
        // Small amounts are far more common than large ones.
        const std::size_t k = std::min<std::size_t>(amounts.size() - 1, static_cast<std::size_t>(fill() % 4 == 0 ? fill() % amounts.size() : fill() % 2));
        r.data.push_back({{"randId", tag}, {"amount", YuanText(amounts[k])}});
    }
    return r;
}

}  // namespace server
