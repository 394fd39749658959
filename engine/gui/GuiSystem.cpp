/*
 * Joins the layout pass, drawing, input and the frame into one object driven by the App's phases.
 * Each step the Input hook may feed SDL events to the event system, then one Render hook lays out
 * and draws, and a much later one ends the frame. Layout, drawing and hit testing all ask Roots()
 * for the element trees, so they agree on what exists and what lies on top. The scaler is shared
 * with the event system, and SyncScreen keeps it at the renderer's size, so points on the screen
 * map to the canvas the way it was drawn.
 */
#include "engine/gui/GuiSystem.h"

#include "engine/gui/Graphic.h"
#include "engine/scene/SceneRoot.h"

#include <SDL.h>

#include <algorithm>

namespace engine::gui {
namespace {
// The system built last. Each one remembers its predecessor in previous_ and puts it back on
// destruction, so nested systems unwind in reverse order of construction.
GuiSystem* gCurrent = nullptr;

// Active scene first: the stable sort in Roots() keeps this order among equal sorting orders,
// which leaves persistent elements on top.
std::vector<Element*> DefaultRoots() {
    std::vector<Element*> out;
    SceneRoot* scenes = SceneRoot::Current();
    if (!scenes) return out;
    for (Element* e : scenes->ActiveScene().Roots()) out.push_back(e);
    for (Element* e : scenes->PersistentScene().Roots()) out.push_back(e);
    return out;
}
}  // namespace

GuiSystem::GuiSystem(App& app, gfx::Renderer* renderer) : app_(app) {
    RegisterGuiComponents();
    previous_ = gCurrent;
    gCurrent = this;
    Element::SetCanvasSize(scaler_.ReferenceSize());
    // The roots are passed as a callback, not a list, so a new provider or a changed scene takes
    // effect without rebuilding the event system.
    events_ = std::make_unique<EventSystem>([this] { return Roots(); }, &scaler_,
                                            [this] { return app_.GetTime().unscaledTime; });
    SetRenderer(renderer);
    hooks_.push_back(app_.AddHook(Phase::Input, [this] { if (pollSdl_) PollSdl(); }, -100));
    // The UI is drawn early in the Render phase and the frame is shown at its very end, so that
    // other Render hooks in between (overlays, screenshots) draw over the UI and are seen too.
    hooks_.push_back(app_.AddHook(Phase::Render, [this] {
        if (renderer_ && drawEachFrame_) {
            SyncScreen();
            renderer_->BeginFrame(clearColor);
            Draw();
            // Records that BeginFrame ran. The present hook tests this and not drawEachFrame_, so
            // a Render hook that switches drawing off in between still gets its frame ended.
            frameOpen_ = true;
        } else {
            // Layout goes on without drawing, so element rects stay current for code that reads
            // them.
            UpdateLayout();
        }
    }, kDrawOrder));
    hooks_.push_back(app_.AddHook(Phase::Render, [this] {
        if (frameOpen_ && renderer_) renderer_->EndFrame();
        frameOpen_ = false;
    }, kPresentOrder));
}

GuiSystem::~GuiSystem() {
    // The hooks capture this, so they must be gone before the members they use are destroyed.
    for (int id : hooks_) app_.RemoveHook(id);
    // Another atlas may have been made active since; only our own is withdrawn.
    if (ownAtlas_ && gfx::GlyphAtlas::Active() == ownAtlas_.get()) gfx::GlyphAtlas::SetActive(nullptr);
    if (gCurrent == this) gCurrent = previous_;
}

GuiSystem* GuiSystem::Current() { return gCurrent; }

void GuiSystem::SetRenderer(gfx::Renderer* renderer) {
    renderer_ = renderer;
    SyncScreen();
    if (renderer_ && !gfx::GlyphAtlas::Active() && gfx::FontLibrary::Active()) {
        ownAtlas_ = std::make_unique<gfx::GlyphAtlas>(*renderer_, *gfx::FontLibrary::Active());
        gfx::GlyphAtlas::SetActive(ownAtlas_.get());
    }
}

void GuiSystem::SyncScreen() {
    if (renderer_) scaler_.SetScreenSize({static_cast<float>(renderer_->Width()), static_cast<float>(renderer_->Height())});
}

void GuiSystem::SetRootsProvider(std::function<std::vector<Element*>()> provider) { roots_ = std::move(provider); }

std::vector<Element*> GuiSystem::Roots() const {
    std::vector<Element*> roots = roots_ ? roots_() : DefaultRoots();
    std::stable_sort(roots.begin(), roots.end(), [](Element* a, Element* b) {
        // An element without an enabled Canvas counts as 0, so a negative sortingOrder goes behind
        // it. Orders 0, 5, 0 become 0, 0, 5, with the two zeros in their former order.
        auto order = [](Element* e) {
            auto* c = e ? e->GetComponent<Canvas>() : nullptr;
            return c && c->Enabled() ? c->sortingOrder : 0;
        };
        return order(a) < order(b);
    });
    return roots;
}

bool GuiSystem::UpdateLayout() { return layout_.Update(Roots()); }

void GuiSystem::Draw() {
    UpdateLayout();
    // Tested after the layout pass, so a covered screen still has up-to-date rects when it shows
    // again.
    if (!renderer_ || (covered_ && covered_())) return;
    drawer_.Draw(*renderer_, scaler_, Roots());
}

void GuiSystem::DrawFrame() {
    if (!renderer_) {
        UpdateLayout();
        return;
    }
    SyncScreen();
    renderer_->BeginFrame(clearColor);
    Draw();
    renderer_->EndFrame();
}

void GuiSystem::DrawInto(const gfx::TexturePtr& target, Element* root, Color clear) {
    if (!renderer_ || !target || !root) return;
    UpdateLayout();
    // A scaler of its own maps the subtree's rect to the target, leaving the shared scaler_, and
    // so input mapping, unchanged.
    CanvasScaler view;
    view.SetView(root->WorldRect());
    view.SetScreenSize(target->Size());
    // Pushed before clearing, so the clear hits the target and not the frame; the pop gives the
    // previous target back.
    renderer_->PushTarget(target);
    renderer_->Clear(clear);
    drawer_.DrawTree(*renderer_, view, root);
    renderer_->PopTarget();
}

void GuiSystem::PollSdl() {
    SDL_Event ev;
    // Drains the whole queue each time, so no event waits for the next frame.
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) {
            app_.Quit(0);
            continue;
        }
        if (ev.type == SDL_WINDOWEVENT) {
            // A resize must reach the scaler before later events in the queue are mapped to canvas
            // points.
            SyncScreen();
            continue;
        }
        if (sdlFilter_ && sdlFilter_(ev)) continue;
        events_->HandleSdlEvent(ev);
    }
}

InputResult GuiSystem::ClickElement(std::string_view path) { UpdateLayout(); return events_->ClickElement(path); }
InputResult GuiSystem::ClickElement(Element* e) { UpdateLayout(); return events_->ClickElement(e); }
InputResult GuiSystem::ClickAt(Vector2 p) { UpdateLayout(); return events_->ClickAt(p); }
InputResult GuiSystem::Drag(Vector2 a, Vector2 b, int steps) { UpdateLayout(); return events_->Drag(a, b, steps); }
InputResult GuiSystem::TypeText(std::string_view utf8) { UpdateLayout(); return events_->TypeText(utf8); }

}  // namespace engine::gui
