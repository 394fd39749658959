#include "game/core/GameMgr.h"

#include "engine/gui/Image.h"
#include "engine/gui/Text.h"
#include "game/core/ConfigInfo.h"

const engine::meta::TypeInfo& GameMgr::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<GameMgr, engine::Component>("GameMgr")
                                 .Field("RandomAvatarCount", &GameMgr::RandomAvatarCount)
                                 .Field("LoadPregress", &GameMgr::LoadPregress)
                                 .Field("LoadPage", &GameMgr::LoadPage)
                                 .Field("LoadText", &GameMgr::LoadText);
    return type;
}

const nlohmann::json& GameMgr::GetLevelDic(int32_t level) const {
    static const nlohmann::json empty = nlohmann::json::object();
    const auto& list = ConfigInfo::MusicConfigList;
    if (list.empty() || level < 0) return empty;
    return list[static_cast<size_t>(level) % list.size()];
}

void GameMgr::OnceLoadMusicCmp() {
    if (!loadOver) loadPregress += 0.2f;
}
