#pragma once
// One view-model property of a quiz page: the `_private<Name>Property` member and its plain
// accessor pair (the setter calls SetValue(value, false)). The member still has to be listed in
// the page's member table.
#include "game/ui/Property.h"

#include <memory>
#include <string>

namespace quiz_detail {
template <class T>
T Read(const UIBinding::Property<T>& p) { return p.GetValue(); }
inline std::string Read(const UIBinding::Property<std::string>& p) { return p.GetValue().value_or(""); }
}  // namespace quiz_detail

#define QUIZ_PROPERTY(T, Name, initial)                                                                   \
    std::unique_ptr<UIBinding::Property<T>> _private##Name##Property =                                   \
        std::make_unique<UIBinding::Property<T>>(initial);                                                \
    T Name() const { return quiz_detail::Read(*_private##Name##Property); }                               \
    void Set##Name(const T& value) { _private##Name##Property->SetValue(value, false); }

#define QUIZ_PROPERTY_FIELD(Class, Name) \
    .Field("_private" #Name "Property", &Class::_private##Name##Property, engine::meta::Access::NonPublic)
