#pragma once
// Helpers of the binding components: vectors from texts, element paths for messages, the
// nearest component of a kind above an element.
#include "engine/base/Math.h"
#include "engine/scene/Element.h"

#include <string>

namespace UIBinding {

class Utils {
public:
    // "(1, 2)" or "1,2" → the vector; anything else → the zero vector. A part that does not
    // parse gives 0.
    static engine::Vector2 StrToVector2(const std::string& str);
    static engine::Vector3 StrToVector3(const std::string& str);
    static engine::Vector4 StrToVector4(const std::string& str);

    // The names from the top element down to this one, joined by "\"; "null" without element.
    static std::string GetDisplayHierarchy(const engine::Element* element);

    // The first component of kind T on the element's parent, its parent, and so on.
    template <class T>
    static T* GetParentComponent(const engine::Element* element);
};

template <class T>
T* Utils::GetParentComponent(const engine::Element* element) {
    for (const engine::Element* e = element ? element->Parent() : nullptr; e; e = e->Parent())
        if (T* c = e->GetComponent<T>()) return c;
    return nullptr;
}

}  // namespace UIBinding
