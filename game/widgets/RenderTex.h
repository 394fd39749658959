#pragma once
// The figure renderer: shows the player's current figure, picks the figure for a level and
// announces a new one. One sits in the scene; the figure state is static and lives for the run.
//
//   if (RenderTex::ChangeRole(level, [](int32_t reward) { ... })) RenderTex::ShowNewRole();
//   RenderTex::AddListener(this, [raw](const engine::gfx::TexturePtr& t) { raw->SetTexture(t); });
//   RenderTex::SetRender(true);
//
// The figure (the template Configuration.GetARole names for the figure row) is copied under
// RoleParent one fixed step after ShowNewRole; its Data_CameraSize frames the camera. While
// rendering is on, every listener receives the offscreen picture on every fixed step.
#include "engine/base/Math.h"
#include "engine/gfx/Renderer.h"
#include "engine/scene/Component.h"
#include "game/core/ConfigInfo.h"
#include "game/ui/Event.h"

#include <cstdint>
#include <functional>

class FigureCamera;

class RenderTex : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    using Listener = std::function<void(const engine::gfx::TexturePtr&)>;

    FigureCamera* targetCamera = nullptr;  // the camera on the same element when none
    engine::Element* RoleParent = nullptr;
    engine::Vector2 RawImageSize{750, 1334};  // pixels of the offscreen picture (whole numbers)

    // The offscreen picture, made on first use and given to the camera (null without a renderer).
    const engine::gfx::TexturePtr& m_RenderTexture();

    static bool Stated;
    static int32_t CurrId;
    static int32_t CurrLevel;
    static int32_t NewRoleNextLevel;
    static FigureConfig m_FigureConfig;
    static engine::Element* NeedInstantiate;
    static engine::Element* CurrRole;
    static std::function<void(int32_t)> End;
    static bool IsShowNew;
    static engine::Vector3 CurrImageSize;
    static UIBinding::Event<const engine::gfx::TexturePtr&> RenderListeners;
    static std::function<void()> CloseAction;  // not used

    // Receivers of the picture, known by their key; any thread may add or remove one.
    static void AddListener(const void* key, Listener action);
    static void RemoveListener(const void* key);
    static void SetRender(bool statu);
    // Chooses the figure row for a level; false when the figure stays as it is.
    static bool ChangeRole(int32_t level, std::function<void(int32_t)> action);
    // The chosen figure is shown at the next fixed step.
    static void ShowNewRole();
    // Levels from the current one to the next figure, both counted.
    static int32_t NewRoleTotleDis();  // sic: the callers' name
    // The static state back to the start of a run (tests).
    static void Reset();

protected:
    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void PlaceNewRole();
    engine::gfx::TexturePtr renderTexture;
};
