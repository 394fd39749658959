#pragma once
// Hands out list rows and takes them back. Released rows stay hidden in a free queue, so a list
// rebuilt every time its data changes reuses its element copies instead of making new ones.
//
//   VesselPool<MissionRow> pool(rowTemplate, true);   // the template itself serves as row 0
//   pool.Clear();
//   for (auto& m : missions) {
//       MissionRow* row = pool.GetAItem();
//       row->Title->SetText(m.title);
//       row->InitVessel(listParent);
//       row->element->SetAsLastSibling();
//       row->Active();
//   }
//
// A reuse pass keeps the rows of the last build as they are and releases only the surplus:
//   pool.StartGetItem();  for (...) pool.GetAItem() ...;  pool.EndGetItem();
//
// The pool owns its row objects (raw pointers handed out stay valid until ReleaseNotUse or the
// pool's end); the row elements live in the scene.
#include "engine/base/Log.h"
#include "engine/scene/Element.h"
#include "engine/scene/SceneWalk.h"
#include "game/core/Utils.h"
#include "game/widgets/VesselBase.h"

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class VesselPoolCommon {
public:
    // Puts a row under parent at local position 0 and scale 1.
    static void InitSpaceInspector(engine::Element* obj, engine::Element* parent);
};

template <class T>
class VesselPool : public VesselPoolCommon {
    static_assert(std::is_base_of_v<VesselBase, T>, "a VesselPool holds VesselBase rows");

public:
    using Action = std::function<bool(T*)>;

    VesselPool(engine::Element* temp, bool useTemplate) : Template(temp), UseTemplate(useTemplate) {
        if (Template) Template->SetActive(false);
    }

    // Rows in use, in order of Index.
    std::vector<std::shared_ptr<T>> Lives;
    // Released rows, hidden, oldest first.
    std::deque<std::shared_ptr<T>> Pool;
    engine::Element* Template = nullptr;
    bool UseTemplate = false;
    bool TemplateBeUsed = false;
    bool StartGetItemIs = false;
    int32_t CurrIndex = -1;

    // During a reuse pass: the row at the next position when there is one; otherwise a free or new row.
    T* GetAItem() {
        if (StartGetItemIs) {
            ++CurrIndex;
            if (CurrIndex < static_cast<int32_t>(Lives.size())) return Lives[static_cast<size_t>(CurrIndex)].get();
        }
        return ClassGetItem();
    }

    // The oldest free row, or a new one (the template itself first when UseTemplate). Not activated.
    T* ClassGetItem() {
        std::shared_ptr<T> item;
        if (Pool.empty()) {
            engine::Element* row = nullptr;
            if (UseTemplate && !TemplateBeUsed) {
                TemplateBeUsed = true;
                row = Template;
            } else if (Template) {
                row = engine::Instantiate(Template, nullptr);
            }
            item = std::make_shared<T>();
            item->SetValue(row);
        } else {
            item = std::move(Pool.front());
            Pool.pop_front();
        }
        item->Index = static_cast<int32_t>(Lives.size());
        Lives.push_back(item);
        return item.get();
    }

    void StartGetItem() {
        if (StartGetItemIs) return;
        StartGetItemIs = true;
        CurrIndex = -1;
    }

    // Releases the rows after the last one asked for in the pass, the last one first.
    void EndGetItem() {
        if (!StartGetItemIs) return;
        for (int32_t i = static_cast<int32_t>(Lives.size()) - 1; i > CurrIndex; --i) {
            std::shared_ptr<T> item = Lives[static_cast<size_t>(i)];
            item->Disable();
            item->OnClear();
            Pool.push_back(item);
            Lives.erase(Lives.begin() + i);
        }
        StartGetItemIs = false;
    }

    void Clear() {
        engine::SceneWalkGuard walk;  // a row's OnClear may destroy elements
        for (auto& item : Lives) {
            item->Disable();
            item->OnClear();
            Pool.push_back(item);
        }
        Lives.clear();
    }

    // Releases the row at index (no OnClear; later rows keep their Index).
    void RetrieveAt(int32_t index) {
        if (index < 0 || index >= Length()) return;
        std::shared_ptr<T> item = Lives[static_cast<size_t>(index)];
        item->Disable();
        Pool.push_back(item);
        Lives.erase(Lives.begin() + index);
    }

    // Releases the first `length` rows, from the last of them down to the first.
    void RetrieveRange(int32_t length) {
        length = std::min(length, Length());
        for (int32_t i = length - 1; i >= 0; --i) RetrieveAt(i);
    }

    void Retrive(T* item) {  // sic: the name the pages call
        int32_t index = HelpTool::FindItem(Lives, [item](const std::shared_ptr<T>& v) { return v.get() == item; });
        if (index >= 0) RetrieveAt(index);
    }

    void UpdateIndex() {
        for (size_t i = 0; i < Lives.size(); ++i) Lives[i]->Index = static_cast<int32_t>(i);
    }

    T* Item(int32_t index) const {
        if (index < 0 || index >= Length()) return nullptr;
        return Lives[static_cast<size_t>(index)].get();
    }
    int32_t Length() const { return static_cast<int32_t>(Lives.size()); }
    int32_t CurrCount() const { return CurrIndex + 1; }

    // Destroys the elements of every free row. The template itself is kept (later rows are copied
    // from it); it is handed out first again.
    void ReleaseNotUse() {
        while (!Pool.empty()) {
            std::shared_ptr<T> item = std::move(Pool.front());
            Pool.pop_front();
            engine::Element* row = item->element;
            if (!row) continue;
            if (row == Template) {
                TemplateBeUsed = false;
                continue;
            }
            engine::log::Info("ReleaseNotUse: {}", row->HierarchyPath());
            engine::Destroy(row);
        }
    }

    // Calls action for the rows in use, in order, until it returns false.
    void Foreach(const Action& action) {
        if (!action) return;
        engine::SceneWalkGuard walk;
        for (size_t i = 0; i < Lives.size(); ++i) {
            std::shared_ptr<T> keep = Lives[i];
            if (!action(keep.get())) break;
        }
    }

    void Init() {}
};
