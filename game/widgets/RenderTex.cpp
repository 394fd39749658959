/*
 * Moves the player's figure from a level number to an offscreen picture. ChangeRole picks a
 * configuration row and remembers its template and callback, ShowNewRole raises a flag, and the
 * next FixedUpdate copies the template onto the stage and runs the callback. The same FixedUpdate
 * then sends the render texture to the listeners while rendering is on. The choice and the
 * listeners are static and outlast a renderer, whereas the texture, camera and stage belong to the
 * instance.
 */
#include "game/widgets/RenderTex.h"

#include "engine/base/Log.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneRoot.h"
#include "game/net/Configuration.h"
#include "game/widgets/Data_CameraSize.h"
#include "game/widgets/FigureCamera.h"

#include <cmath>

using engine::meta::TypeInfo;

bool RenderTex::Stated = false;
int32_t RenderTex::CurrId = -1;
int32_t RenderTex::CurrLevel = -1;
int32_t RenderTex::NewRoleNextLevel = 0;
FigureConfig RenderTex::m_FigureConfig;
engine::Element* RenderTex::NeedInstantiate = nullptr;
engine::Element* RenderTex::CurrRole = nullptr;
std::function<void(int32_t)> RenderTex::End;
bool RenderTex::IsShowNew = false;
engine::Vector3 RenderTex::CurrImageSize{1, 1, 1};
UIBinding::Event<const engine::gfx::TexturePtr&> RenderTex::RenderListeners;
std::function<void()> RenderTex::CloseAction;

const TypeInfo& RenderTex::StaticType() {
    static const auto type = TypeInfo::Make<RenderTex, engine::Component>("RenderTex")
        .Field("targetCamera", &RenderTex::targetCamera)
        .Field("RoleParent", &RenderTex::RoleParent)
        .Field("RawImageSize", &RenderTex::RawImageSize)
        .StaticField("Stated", &RenderTex::Stated)
        .StaticField("CurrId", &RenderTex::CurrId)
        .StaticAccessor("CurrLevel", [] { return RenderTex::CurrLevel; })
        .StaticAccessor("NewRoleNextLevel", [] { return RenderTex::NewRoleNextLevel; })
        .StaticField("IsShowNew", &RenderTex::IsShowNew)
        .StaticField("CurrImageSize", &RenderTex::CurrImageSize)
        .StaticField("CurrRole", &RenderTex::CurrRole)
        .StaticAccessor("NewRoleTotleDis", [] { return RenderTex::NewRoleTotleDis(); })
        .StaticMethod("ShowNewRole", &RenderTex::ShowNewRole);
    return type;
}

void RenderTex::AddListener(const void* key, Listener action) { RenderListeners.Add(key, std::move(action)); }
void RenderTex::RemoveListener(const void* key) { RenderListeners.Remove(key); }
void RenderTex::SetRender(bool statu) { Stated = statu; }
void RenderTex::ShowNewRole() { IsShowNew = true; }
// At level 6 with the next row at 12 this is 12 - 6 + 1 = 7.
int32_t RenderTex::NewRoleTotleDis() { return NewRoleNextLevel - CurrLevel + 1; }

// Rows are expected in ascending Level order. A row applies to levels above its own Level, up to
// and including the next row's. With rows at 0, 5 and 12, level 5 still picks the first row, while
// level 6 picks the second and sets the next level to 12.
bool RenderTex::ChangeRole(int32_t level, std::function<void(int32_t)> action) {
    if (level == CurrLevel) return false;
    const std::vector<FigureConfig>& rows = ConfigInfo::FigureConfigs;
    const FigureConfig* candidate = nullptr;
    int32_t nextLevel = NewRoleNextLevel;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Level >= level) continue;
        // The last row has no successor to compare with, so it covers every level above its own
        // and reports its own Level as the next one.
        if (i + 1 == rows.size()) {
            if (rows[i].Id != CurrId) {
                candidate = &rows[i];
                nextLevel = rows[i].Level;
            }
            continue;
        }
        if (rows[i + 1].Level < level || rows[i].Id == CurrId) continue;
        candidate = &rows[i];
        nextLevel = rows[i + 1].Level;
        break;
    }
    // The figure state stays untouched here and action is dropped without being called.
    if (!candidate) return false;
    NewRoleNextLevel = nextLevel;
    m_FigureConfig = *candidate;
    CurrId = candidate->Id;
    CurrLevel = level;
    NeedInstantiate = nullptr;
    // GetARole is asked with one less than the row's Id, so Id 3 asks for role 2.
    const std::string name = Configuration::Instance().GetARole(candidate->Id - 1);
    if (engine::SceneRoot* root = engine::SceneRoot::Current(); root && !name.empty()) {
        std::string error;
        NeedInstantiate = root->Template(name, &error);
        // A missing template does not undo the change: the method still returns true, and
        // PlaceNewRole later runs the callback without a new figure.
        if (!NeedInstantiate) engine::log::Error("figure {} (rank {}): {}", name, candidate->Id, error);
    } else {
        engine::log::Error("figure of rank {}: no figure model to show", candidate->Id);
    }
    // Replaces a callback that has not run yet; the earlier one is then never called.
    End = std::move(action);
    return true;
}

// Only forgets the static pointers: the figure element itself is not destroyed, and a live
// renderer keeps its texture.
void RenderTex::Reset() {
    Stated = false;
    CurrId = -1;
    CurrLevel = -1;
    NewRoleNextLevel = 0;
    m_FigureConfig = {};
    NeedInstantiate = nullptr;
    CurrRole = nullptr;
    End = nullptr;
    IsShowNew = false;
    CurrImageSize = {1, 1, 1};
    RenderListeners.Clear();
    CloseAction = nullptr;
}

const engine::gfx::TexturePtr& RenderTex::m_RenderTexture() {
    // Without a renderer the texture stays null and the next call tries again. The camera receives
    // the target only at the moment it is made.
    if (!renderTexture) {
        engine::gui::GuiSystem* gui = engine::gui::GuiSystem::Current();
        if (gui && gui->GetRenderer()) {
            // Sizes are rounded and kept at 1 or more, so 0.4 becomes 1 rather than an empty
            // target.
            const int w = std::max(1, static_cast<int>(std::lround(RawImageSize.x)));
            const int h = std::max(1, static_cast<int>(std::lround(RawImageSize.y)));
            renderTexture = gui->GetRenderer()->CreateRenderTarget(w, h);
            if (targetCamera) targetCamera->SetTargetTexture(renderTexture);
        }
    }
    return renderTexture;
}

void RenderTex::Awake() {
    if (!targetCamera) targetCamera = GetComponent<FigureCamera>();
}

void RenderTex::PlaceNewRole() {
    engine::Element* copy = nullptr;
    if (NeedInstantiate && RoleParent && !RoleParent->IsDestroyed()) {
        copy = engine::Instantiate(NeedInstantiate, RoleParent);
        if (copy) {
            copy->SetLocalScale({1, 1, 1});
            copy->SetLocalPosition({0, 0, 0});
            copy->SetActive(true);
            // The figure may bring its own framing; without it the camera and CurrImageSize keep
            // their previous values.
            if (auto* frame = copy->GetComponent<Data_CameraSize>()) {
                if (targetCamera) targetCamera->orthographicSize = frame->CemareSize;
                CurrImageSize = frame->RawImageSize;
            }
        }
    }
    NeedInstantiate = nullptr;
    if (copy) {
        // The old figure goes only once the new copy exists, so a failed copy leaves the old one
        // on display.
        if (CurrRole && CurrRole != copy) engine::Destroy(CurrRole);
        CurrRole = copy;
    }
    // The rank changed even when its figure could not be shown: the reward is still due.
    if (End) {
        // Moved out and cleared before the call, so a callback that calls ChangeRole can store a
        // new End without losing it.
        auto end = std::move(End);
        End = nullptr;
        end(m_FigureConfig.RewardNum);
    }
}

void RenderTex::FixedUpdate() {
    if (IsShowNew) {
        // Lowered before placing, so a ShowNewRole made inside the callback survives until the
        // next fixed step.
        IsShowNew = false;
        PlaceNewRole();
    }
    // The texture is first requested here, so none is created while nobody listens. Placing comes
    // first, so listeners already see the new CurrImageSize.
    if (Stated && RenderListeners.HasSubscribers()) RenderListeners.Invoke(m_RenderTexture());
}

void RenderTex::OnDestroy() {
    // The figure on display sits on this renderer's stage and goes with it; a later renderer
    // places its own copy. A figure still waiting to be placed was a template of this scene: the
    // next renderer places none, but still tells the waiting page.
    CurrRole = nullptr;
    NeedInstantiate = nullptr;
}
