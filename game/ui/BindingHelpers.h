#pragma once
// Helpers the binding components share (Bindings.cpp, ValueBindings.cpp, CommandBindings.cpp):
// path and number parsing and the typed property lookup. Not part of the UI framework's interface.
#include "game/ui/Bindings.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace UIBinding::binding_detail {


inline std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A "/" in front of a path only says where to resolve it; the member name does not contain it.
inline std::string WithoutLeadingSlashes(const std::string& path) {
    size_t n = 0;
    while (n < path.size() && path[n] == '/') ++n;
    return path.substr(n);
}

template <class N>
bool ParseNumber(const std::string& text, N& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    const char* begin = t.data();
    if (*begin == '+') ++begin;
    const char* end = t.data() + t.size();
    if constexpr (std::is_floating_point_v<N>) {
        char* stop = nullptr;
        errno = 0;
        double v = std::strtod(begin, &stop);
        if (stop != end || errno == ERANGE) return false;
        out = static_cast<N>(v);
        return true;
    } else {
        N v{};
        auto r = std::from_chars(begin, end, v);
        if (r.ec != std::errc() || r.ptr != end) return false;
        out = v;
        return true;
    }
}

template <class T>
Property<T>* As(Property<>* p) {
    return p ? dynamic_cast<Property<T>*>(p) : nullptr;
}

// A double converted to an integer by truncation toward zero, saturated at the kind's range.
template <class I>
I Truncate(double v) {
    if (std::isnan(v)) return 0;
    double t = std::trunc(v);
    if (t <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (t >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return static_cast<I>(t);
}

template <class P>
P* FindTyped(BaseBinding& b, std::string& path, const std::string& processedPath) {
    ModelView* mv = b.GetModelView(path);
    if (!mv) return nullptr;
    return dynamic_cast<P*>(mv->FindProperty(path, processedPath));
}


}  // namespace UIBinding::binding_detail
