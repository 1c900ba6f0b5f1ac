#pragma once
// Character classes of plain ASCII, for readers of numbers, locators and
// listings that must not follow the locale.

namespace plotwell {

// '0' to '9' only; no other digit of any script.
constexpr bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

} // namespace plotwell
