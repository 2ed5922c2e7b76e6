#pragma once
// Names the way the old data-access layer compared them: database aliases, parameter and field
// names match without regard to case (letters a to z).

#include <string>
#include <string_view>

namespace dataaccess::detail {

inline char upperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperAscii(std::string s) {
    for (char& c : s) c = upperChar(c);
    return s;
}

inline bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperChar(a[i]) != upperChar(b[i])) return false;
    return true;
}

} // namespace dataaccess::detail
