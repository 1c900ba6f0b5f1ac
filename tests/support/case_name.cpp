/*
 * Builds a test case name in one pass over the description, dropping other characters and raising
 * the letter that follows them.
 */
#include "support/case_name.h"

#include <cctype>

namespace plotwell::test {

std::string case_name(std::string_view description) {
    std::string name;
    bool word_start = false;
    for (const char c : description) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\'')
            continue; // "start's width" -> "startsWidth"
        if (!std::isalnum(u)) {
            // Stays false while the name is empty, so leading punctuation does not capitalise the
            // first letter.
            word_start = !name.empty();
            continue;
        }
        name.push_back(static_cast<char>(word_start     ? std::toupper(u)
                                         : name.empty() ? std::tolower(u)
                                                        : c));
        word_start = false;
    }
    return name.empty() ? "unnamed" : name;
}

} // namespace plotwell::test
