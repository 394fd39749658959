#pragma once
// The UI toolkit of one App: the canvas mapping, the layout pass, the drawing of the element trees
// and the input. It hooks into the App's phases: Input (SDL events, when polling is on) and
// Render (layout pass when something changed, then drawing when a renderer is set).
//
//   engine::App app;
//   engine::SceneRoot scenes(app);
//   auto renderer = gfx::Renderer::CreateOffscreen(750, 1334);
//   gui::GuiSystem gui(app, renderer.get());
//   ...
//   app.Step(1.0 / 60);                      // layout and draw
//   gui.ClickElement("Page/child/StartBtn"); // the bot's and the tests' input path
//   renderer->SavePNG("page.png");
#include "engine/base/App.h"
#include "engine/gfx/Renderer.h"
#include "engine/gui/CanvasRenderer.h"
#include "engine/gui/CanvasScaler.h"
#include "engine/gui/EventSystem.h"
#include "engine/gui/Layout.h"

#include "engine/gfx/GlyphAtlas.h"

#include <SDL2/SDL_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace engine::gui {

// Makes every UI component type known to scene files (safe to call more than once).
void RegisterGuiComponents();

class GuiSystem {
public:
    // With a renderer and an active font library but no active glyph atlas, the system makes one
    // for the texts (and sets it active while it lives).
    explicit GuiSystem(App& app, gfx::Renderer* renderer = nullptr);
    ~GuiSystem();
    GuiSystem(const GuiSystem&) = delete;
    GuiSystem& operator=(const GuiSystem&) = delete;

    static GuiSystem* Current();

    gfx::Renderer* GetRenderer() const { return renderer_; }
    void SetRenderer(gfx::Renderer* renderer);
    CanvasScaler& Scaler() { return scaler_; }
    EventSystem& Events() { return *events_; }
    LayoutSystem& Layouts() { return layout_; }
    CanvasRenderer& Drawer() { return drawer_; }

    // The top elements drawn and hit, in drawing order. By default the active scene's top
    // elements, then the persistent scene's, each ordered by their Canvas sortingOrder.
    void SetRootsProvider(std::function<std::vector<Element*>()> provider);
    std::vector<Element*> Roots() const;

    // Layout pass when something changed; true when it ran.
    bool UpdateLayout();
    // Begin frame, layout, draw every tree, end frame.
    void DrawFrame();
    // Layout and draw into the renderer's current target (no begin/end).
    void Draw();
    // Draws one subtree into a render target, the subtree's rect filling the target.
    void DrawInto(const gfx::TexturePtr& target, Element* root, Color clear = Color::Clear());

    Color clearColor = Color::Black();
    // Poll SDL events in the Input phase (the window; off for tests and offscreen runs).
    void SetPollSdlEvents(bool on) { pollSdl_ = on; }
    // Sees every polled event first; returning true keeps it from the UI (e.g. while something
    // drawn over the UI takes the presses).
    void SetSdlEventFilter(std::function<bool(const SDL_Event&)> filter) { sdlFilter_ = std::move(filter); }
    // Draw in the Render phase (on by default when there is a renderer): the UI at order
    // kDrawOrder, the frame shown at kPresentOrder; Render hooks in between draw over the UI.
    void SetDrawEachFrame(bool on) { drawEachFrame_ = on; }
    // While `covered` answers true, something drawn over the UI hides the whole screen with
    // opaque pixels (a full-screen video): the UI is laid out but not drawn.
    void SetScreenCovered(std::function<bool()> covered) { covered_ = std::move(covered); }
    static constexpr int kDrawOrder = 100;
    static constexpr int kPresentOrder = 100000;

    // ---- tests and the bot (the layout is brought up to date first)
    InputResult ClickElement(std::string_view path);
    InputResult ClickElement(Element* e);
    InputResult ClickAt(Vector2 canvasPoint);
    InputResult Drag(Vector2 from, Vector2 to, int steps = 10);
    InputResult TypeText(std::string_view utf8);

private:
    void PollSdl();
    void SyncScreen();

    App& app_;
    gfx::Renderer* renderer_ = nullptr;
    std::function<bool()> covered_;
    CanvasScaler scaler_;
    std::unique_ptr<EventSystem> events_;
    LayoutSystem layout_;
    CanvasRenderer drawer_;
    std::function<std::vector<Element*>()> roots_;
    std::vector<int> hooks_;
    bool pollSdl_ = false;
    bool frameOpen_ = false;
    std::function<bool(const SDL_Event&)> sdlFilter_;
    bool drawEachFrame_ = true;
    GuiSystem* previous_ = nullptr;
    std::unique_ptr<gfx::GlyphAtlas> ownAtlas_;
};

}  // namespace engine::gui
