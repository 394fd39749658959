/*
 * Moves a reused pool of rivals to the answer cards and stacks them there. StartSelect places each
 * drawn rival at a screen edge and sends it off with ItemMove; on arrival the rival adds itself to
 * the group of its card and side, and SortAvatar lines that group up again. An arrival may also
 * start RandomJump, which after a delay calls ItemMove for another card. The groups in
 * sortAvatarDic are shared by both classes, and HideAllAvatar empties them and resets the pool for
 * the next round.
 */
#include "game/quiz/RandomAvatarMgr.h"

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/gui/Image.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"

#include <algorithm>

namespace {
constexpr float kSide = 150;   // distance of the front rival from a card's anchor
constexpr float kStep = 15;    // each earlier arrival stands this much nearer the centre
constexpr float kEntry = 450;  // where rivals come in from

engine::Vector2 AnchorOf(int32_t btn) {
    static const std::vector<engine::Vector2> fallback = {{0, 80}, {0, -175}, {0, -430}};
    const auto& list = GameMgr::Instance() ? GameMgr::Instance()->btnPosList : fallback;
    // The clamp keeps the index within the three cards, so the list must hold at least three
    // anchors.
    return list[static_cast<size_t>(std::clamp(btn, 0, 2))];
}
}  // namespace

// ---------------------------------------------------------------- one rival

const engine::meta::TypeInfo& RandomAvatarItem::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<RandomAvatarItem, engine::Component>("RandomAvatarItem")
                                 .Field("Image", &RandomAvatarItem::Image)
                                 .Field("Rtf", &RandomAvatarItem::Rtf)
                                 .Field("randomJumpPro", &RandomAvatarItem::randomJumpPro);
    return type;
}

void RandomAvatarItem::Awake() {
    if (!Rtf) Rtf = element();
    if (!Image) Image = GetComponent<engine::gui::Image>();
}

void RandomAvatarItem::OnDestroy() { StopMoving(); }

void RandomAvatarItem::StopMoving() {
    move_.Kill();
    jump_.Cancel();
    jump_ = {};
    _isMoving = false;
}

void RandomAvatarItem::ItemMove(int32_t btn, bool isleft, bool isRandomJump) {
    // A rival already on its way ignores a new target; it has to arrive or be stopped first.
    if (_isMoving || !Rtf) return;
    Rtf->SetLocalScale({1, 1, 1});
    auto* mgr = RandomAvatarMgr::Instance();
    if (mgr) {
        // Leaves the old group while SelectBtn and IsLeft still name it, and has the remaining
        // rivals close the gap. On the first run of a round the groups hold no trace of this
        // rival, so nothing is removed.
        auto& group = mgr->GroupOf(SelectBtn, IsLeft);
        auto it = std::find(group.begin(), group.end(), this);
        if (it != group.end()) {
            group.erase(it);
            mgr->SortAvatar(SelectBtn, IsLeft);
        }
    }
    SelectBtn = btn;
    IsLeft = isleft;
    _isMoving = true;
    const engine::Vector2 anchor = AnchorOf(btn);
    const engine::Vector2 target{anchor.x + (isleft ? -kSide : kSide), anchor.y};
    engine::Element* e = Rtf;
    move_ = engine::TweenVector2(e->AnchoredPosition(), target, 0.5, [e](engine::Vector2 p) { e->SetAnchoredPosition(p); }, this)
                .OnComplete([this, isRandomJump] {
                    // Cleared on arrival, since the ItemMove of a later jump would otherwise be
                    // refused.
                    _isMoving = false;
                    if (auto* m = RandomAvatarMgr::Instance()) {
                        // Joining only on arrival keeps the group in arrival order, which
                        // SortAvatar relies on to find the front rival.
                        m->GroupOf(SelectBtn, IsLeft).push_back(this);
                        m->SortAvatar(SelectBtn, IsLeft);
                    }
                    if (isRandomJump && !IsJumped) RandomJump();
                });
}

void RandomAvatarItem::RandomJump() {
    if (!Utils::RandomProbability(randomJumpPro)) return;
    // Set before the delay starts, so the arrival that ends this jump does not roll for another. A
    // failed roll above leaves it false.
    IsJumped = true;
    const float delay = engine::SharedRandom().Range(0.5f, 1.5f);
    jump_ = engine::After(delay, [this] {
        jump_ = {};
        // GetAntherAnswer takes a card counted from 1 but returns indices from 0, hence the + 1: a
        // rival at index 2 asks for card 3 and gets {0, 1}, never its own card.
        auto others = RandomAvatarMgr::GetAntherAnswer(SelectBtn + 1);
        const int32_t btn = Utils::RandomProbability(0.5f) ? others.first : others.second;
        ItemMove(btn, !IsLeft, true);
    }, this);
}

// ---------------------------------------------------------------- the rivals

const engine::meta::TypeInfo& RandomAvatarMgr::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<RandomAvatarMgr, engine::Component>("RandomAvatarMgr")
                                 .Field("RandomAvatarItem", &RandomAvatarMgr::RandomAvatarItemTemplate);
    return type;
}

void RandomAvatarMgr::Awake() {
    ResetDic();
    if (!RandomAvatarItemTemplate || !RandomAvatarItemTemplate->element()) {
        engine::log::Error("rivals: no template; no rival will show");
        return;
    }
    engine::Element* source = RandomAvatarItemTemplate->element();
    // The template itself stays hidden; only its copies are shown as rivals.
    source->SetActive(false);
    const int32_t count = GameMgr::Instance() ? GameMgr::Instance()->RandomAvatarCount : 4;
    for (int32_t i = 0; i < count; ++i) {
        engine::Element* copy = engine::Instantiate(source, source->Parent());
        copy->SetName("Rival_" + std::to_string(i));
        copy->SetActive(false);
        // A copy without the component is left out, so the pool can be smaller than `count`;
        // StartSelect therefore goes by the pool's real size.
        if (auto* item = copy->GetComponent<RandomAvatarItem>()) {
            item->Rtf = copy;  // a hidden copy has not been woken yet
            if (!item->Image) item->Image = copy->GetComponent<engine::gui::Image>();
            randomAvatarCollection.push_back(item);
        }
    }
}

void RandomAvatarMgr::OnDestroy() {
    for (auto* item : randomAvatarCollection) item->StopMoving();
}

void RandomAvatarMgr::ResetDic() {
    sortAvatarDic.clear();
    for (int32_t btn = 0; btn < 3; ++btn) {
        // Indexing a map creates the missing entry, so these two lines give each card an empty
        // left and an empty right group.
        sortAvatarDic[btn][true];
        sortAvatarDic[btn][false];
    }
}

void RandomAvatarMgr::StartSelect(bool isRandomJump) {
    if (!isRandomJump) return;  // quick mode: no rivals
    int32_t n = engine::SharedRandom().Range(3, 6);
    const auto pool = static_cast<int32_t>(randomAvatarCollection.size());
    if (n > pool) {
        engine::log::Info("rivals: {} drawn, the pool has {}", n, pool);
        n = pool;
    }
    const int32_t right = UserInfo::NowLevelAnswer - 1;
    // The right card gets half the rivals, rounded up: of 5 drawn, 3 run there and the other 2
    // each pick one of the wrong cards at random.
    const int32_t toRight = (n + 1) / 2;
    const auto others = GetAntherAnswer(UserInfo::NowLevelAnswer);
    for (int32_t b = 0; b < n; ++b) {
        RandomAvatarItem* item = randomAvatarCollection[static_cast<size_t>(b)];
        item->Alive = true;
        const bool left = Utils::RandomProbability(0.5f);
        if (item->Rtf) {
            // The entry edge is drawn separately from `left`, so a rival may cross the screen to
            // reach its side. It is placed before it is activated, so that it first appears at the
            // edge.
            item->Rtf->SetAnchoredPosition({Utils::RandomProbability(0.5f) ? kEntry : -kEntry, 0});
            item->Rtf->SetActive(true);
        }
        const int32_t btn = b < toRight ? right : (Utils::RandomProbability(0.5f) ? others.first : others.second);
        item->ItemMove(btn, left, true);
    }
}

void RandomAvatarMgr::SortAvatar(int32_t btn, bool isleft) {
    Group& group = GroupOf(btn, isleft);
    const auto s = static_cast<int32_t>(group.size());
    for (int32_t i = 0; i < s; ++i) {
        RandomAvatarItem* item = group[static_cast<size_t>(i)];
        if (!item->Rtf) continue;
        // k counts how many rivals arrived later. In a left group of 3 the oldest has k = 2, so x
        // = -150 + 2·15 = -120 and scale 0.8; the newest has k = 0 and stands at -150 in full
        // size.
        const int32_t k = s - 1 - i;
        item->Rtf->SetSiblingIndex(i);
        const float x = isleft ? -kSide + kStep * static_cast<float>(k) : kSide - kStep * static_cast<float>(k);
        const float scale = 1.0f - 0.1f * static_cast<float>(k);
        engine::Vector2 pos = item->Rtf->AnchoredPosition();
        // A rival already in its place, such as one that has just arrived at the front, needs no
        // tween.
        if (pos.x == x) continue;
        engine::Element* e = item->Rtf;
        // Both tweens are owned by the rival and kept in no handle, so HideAllAvatar ends them
        // through KillTweens.
        engine::TweenVector2(pos, {x, pos.y}, 0.2, [e](engine::Vector2 p) { e->SetAnchoredPosition(p); }, item);
        engine::TweenVector3(e->LocalScale(), {scale, scale, scale}, 0.2, [e](engine::Vector3 v) { e->SetLocalScale(v); }, item);
    }
}

void RandomAvatarMgr::HideAllAvatar() {
    for (auto* item : randomAvatarCollection) {
        item->StopMoving();  // decided: hidden rivals do not finish their runs or jumps
        // StopMoving covers only the run and the pending jump. The stacking tweens have to end
        // here too, or they would go on changing the scale that is reset below.
        engine::KillTweens(item);
        item->Alive = false;
        item->IsJumped = false;
        if (item->Rtf) {
            item->Rtf->SetLocalScale({1, 1, 1});
            item->Rtf->SetActive(false);
        }
    }
    // Empty groups let the next round start without the rivals of this one, whose SelectBtn and
    // IsLeft keep their old values.
    ResetDic();
}

// Takes the answer counted from 1 and returns the indices, from 0, of the two other cards: answer
// 2 gives {0, 2}. A number outside 1…3 gives card 0 twice.
std::pair<int32_t, int32_t> RandomAvatarMgr::GetAntherAnswer(int32_t answer) {
    switch (answer) {
        case 1: return {1, 2};
        case 2: return {0, 2};
        case 3: return {0, 1};
        default: return {0, 0};
    }
}
