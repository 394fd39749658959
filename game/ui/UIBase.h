#pragma once
// Pages: every full-screen page and pop-up is a view model component under the UI root, shown
// and hidden only through its messages on the bus:
//   <ClassName>_ShowUI   (no argument, or one P for UIRoot<T, P>)  → ShowUI
//   <ClassName>_Hiden                                              → HidenUI
//   MSG_DisaleAllRootUI                                            → HidenUI of every page
// A page is visible while its "child" element is active; "mask" is its dimming backdrop.
//
//   class SignPage : public UIRoot<SignPage> {
//   public:
//       static const engine::meta::TypeInfo& StaticType();   // Make<SignPage, UIRoot<SignPage>>("SignPage")
//       const engine::meta::TypeInfo& Type() const override { return StaticType(); }
//   protected:
//       void OnUIShowBefor() override { ... }
//   };
//   SignPage::Active();   // broadcasts "SignPage_ShowUI"
//
// The class name in the keys is the name of the page's member table.
#include "engine/base/MessageBus.h"
#include "engine/scene/Element.h"
#include "game/ui/ComponentContext.h"

#include <string>
#include <type_traits>
#include <vector>

class UIBase : public UIBinding::ComponentContext {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Registered pages in ascending Depth (equal depths in order of creation).
    static std::vector<UIBase*>& AllUI();

    // Layer of the page (scene data); higher draws above lower.
    int32_t Depth = 0;
    // Sibling position assigned at registration.
    int32_t OriginIndex = 0;

    // The direct child elements "child" and "mask", looked up once.
    engine::Element* Child();
    engine::Element* Mask();

    // Registers the page in AllUI and moves its element among its siblings by depth.
    void SetDepth();

    // Every registered page hides.
    static void HidenAll();

    virtual void HidenUI();

    static std::string ShowUIKeyOf(const std::string& className) { return className + "_ShowUI"; }
    static std::string HidenUIKeyOf(const std::string& className) { return className + "_Hiden"; }
    static std::string UpdateUIKeyOf(const std::string& className) { return "UpdateUI_" + className; }

protected:
    virtual void OnUIHidenBefor() {}
    virtual void OnUIHiden() {}

    // Shared steps of ShowUI: false when there is nothing to show.
    bool CanShow();
    void Reveal();

    // Bus subscriptions of this page (left when the page is destroyed).
    std::vector<engine::ListenerHandle> _listeners;
    // Whether SetDepth put this page into AllUI.
    bool _registered = false;

    void OnDestroy() override;

    engine::Element* child = nullptr;
    bool FindChild = false;
    engine::Element* mask = nullptr;
    bool FindMask = false;
};

template <class T, class P = void>
class UIRoot;


template <class T>
class UIRoot<T, void> : public UIBase {
public:
    static const engine::meta::TypeInfo& StaticType() {
        static const auto type = engine::meta::TypeInfo::Make<UIRoot<T, void>, UIBase>("UIRoot");
        return type;
    }
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // The last created page of this class.
    static T* instance;
    static T* Instance() { return instance; }

    static std::string ShowUIKey() { return ShowUIKeyOf(T::StaticType().Name()); }
    static std::string HidenUIKey() { return HidenUIKeyOf(T::StaticType().Name()); }
    static std::string UpdateUIKey() { return UpdateUIKeyOf(T::StaticType().Name()); }

    static void Active() { engine::Bus().Broadcast(ShowUIKey()); }
    static void Disable() { engine::Bus().Broadcast(HidenUIKey()); }

    // Whether the registered page of this class is visible.
    static bool ActiveIs() {
        if (!instance || !instance->_registered) return false;
        engine::Element* c = instance->Child();
        engine::Element* e = c ? c : instance->element();
        return e && e->ActiveInHierarchy();
    }

    virtual void ShowUI() {
        if (!CanShow()) return;
        OnUIShowBefor();
        Reveal();
        OnUIShow();
    }

protected:
    virtual void OnUIShowBefor() {}
    virtual void OnUIShow() {}

    // The creation step. A page that overrides it calls this one to take part in the protocol.
    void Awake() override {
        instance = static_cast<T*>(this);
        SetDepth();
        _listeners.push_back(engine::Bus().AddListener(ShowUIKey(), [this] { ShowUI(); }));
        _listeners.push_back(engine::Bus().AddListener("MSG_DisaleAllRootUI", [this] { HidenUI(); }));
        _listeners.push_back(engine::Bus().AddListener(HidenUIKey(), [this] { HidenUI(); }));
    }

    void OnDestroy() override {
        if (instance == static_cast<T*>(this)) instance = nullptr;
        UIBase::OnDestroy();
    }
};

template <class T>
T* UIRoot<T, void>::instance = nullptr;

template <class T, class P>
class UIRoot : public UIBase {
public:
    static const engine::meta::TypeInfo& StaticType() {
        static const auto type = engine::meta::TypeInfo::Make<UIRoot<T, P>, UIBase>("UIRoot");
        return type;
    }
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    static T* instance;
    static T* Instance() { return instance; }

    static std::string ShowUIKey() { return ShowUIKeyOf(T::StaticType().Name()); }
    static std::string HidenUIKey() { return HidenUIKeyOf(T::StaticType().Name()); }
    static std::string UpdateUIKey() { return UpdateUIKeyOf(T::StaticType().Name()); }

    static void Active(const P& t1) { engine::Bus().Broadcast(ShowUIKey(), P(t1)); }
    static void Disable() { engine::Bus().Broadcast(HidenUIKey()); }

    static bool ActiveIs() {
        if (!instance || !instance->_registered) return false;
        engine::Element* c = instance->Child();
        engine::Element* e = c ? c : instance->element();
        return e && e->ActiveInHierarchy();
    }

    virtual void ShowUI(P param) {
        if (!CanShow()) return;
        OnUIShowBefor(param);
        Reveal();
        OnUIShow(param);
    }

protected:
    virtual void OnUIShowBefor(P param) { (void)param; }
    virtual void OnUIShow(P param) { (void)param; }

    void Awake() override {
        instance = static_cast<T*>(this);
        SetDepth();
        _listeners.push_back(engine::Bus().AddListenerOf<P>(ShowUIKey(), [this](const P& p) { ShowUI(p); }));
        _listeners.push_back(engine::Bus().AddListener("MSG_DisaleAllRootUI", [this] { HidenUI(); }));
        _listeners.push_back(engine::Bus().AddListener(HidenUIKey(), [this] { HidenUI(); }));
    }

    void OnDestroy() override {
        if (instance == static_cast<T*>(this)) instance = nullptr;
        UIBase::OnDestroy();
    }
};

template <class T, class P>
T* UIRoot<T, P>::instance = nullptr;
