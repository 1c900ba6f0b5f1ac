/*
 * Tests the case properties of single code points and maps them to their lower, upper and title
 * forms. Lower and upper case go through map_full, which shifts ASCII letters by arithmetic and
 * sends other characters through a one-character QString, because QString can return several
 * letters where QChar returns one. to_title builds on both directions, and to_lower_at adds a look
 * at the neighbours for capital sigma. Nothing here keeps state; a surrogate or a value past
 * 0x10FFFF maps to itself and has none of the properties.
 */
#include "config/unicode_case.h"

#include <QChar>
#include <QList>
#include <QString>

namespace plotwell::unicode_case {

namespace {

bool is_surrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

bool is_valid(char32_t cp) {
    return cp <= 0x10FFFF && !is_surrogate(cp);
}

// Reads the text as UCS-4 so that a character above 0xFFFF, which takes two units in a QString,
// comes back as one code point.
std::u32string from_qstring(const QString& text) {
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

enum class Mapping { Lower, Upper };

std::u32string map_full(char32_t cp, Mapping mapping) {
    if (cp < 0x80) {
        char32_t c = cp;
        if (mapping == Mapping::Lower && c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        else if (mapping == Mapping::Upper && c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        return std::u32string(1, c);
    }
    if (!is_valid(cp))
        return std::u32string(1, cp);
    const QString single = QString::fromUcs4(&cp, 1);
    return from_qstring(mapping == Mapping::Lower ? single.toLower() : single.toUpper());
}

} // namespace

bool is_cased(char32_t cp) {
    if (!is_valid(cp))
        return false;
    // The two comparisons catch characters that have a case form without being letters by
    // category, such as the circled U+24D0, whose upper form is U+24B6.
    return QChar::isUpper(cp) || QChar::isLower(cp) || QChar::isTitleCase(cp) ||
           QChar::toLower(cp) != cp || QChar::toUpper(cp) != cp;
}

bool is_case_ignorable(char32_t cp) {
    // These are punctuation by category, so the category test further down would not accept them.
    switch (cp) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
        return true;
    default:
        break;
    }
    if (!is_valid(cp))
        return false;
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        return false;
    }
}

std::u32string to_lower(char32_t cp) {
    return map_full(cp, Mapping::Lower);
}

std::u32string to_upper(char32_t cp) {
    return map_full(cp, Mapping::Upper);
}

std::u32string to_title(char32_t cp) {
    if (cp < 0x80 || !is_valid(cp))
        return to_upper(cp);
    if (cp == 0x0149) // ŉ has its own title form
        return U"\u02BCN";
    const char32_t simple = QChar::toTitleCase(cp);
    // The simple title form has to be tried before the upper-case route: U+01C6 has the title form
    // U+01C5, while its upper case is U+01C4.
    if (simple != cp)
        return std::u32string(1, simple);
    // Otherwise the letter is its own title form (ǅ stays ǅ), unless it
    // has a title form of several letters: the first of its upper-case
    // form, then the rest in lower case (ß -> Ss, ﬁ -> Fi).
    std::u32string upper = to_upper(cp);
    if (upper.size() <= 1)
        return std::u32string(1, cp);
    std::u32string title(1, upper[0]);
    for (std::size_t i = 1; i < upper.size(); ++i)
        title += to_lower(upper[i]);
    return title;
}

std::u32string to_lower_at(const std::u32string& text, std::size_t i) {
    const char32_t cp = text[i];
    if (cp != 0x03A3)
        return to_lower(cp);
    // The sigma is final when a cased letter stands before it and none follows, with ignorable
    // characters skipped on both sides. In "ΟΔΟΣ." at i = 3, text[2] is cased, k steps over the
    // full stop to the end, and the result is U+03C2. In "ΣΑ" at i = 0 there is nothing before it,
    // so it becomes U+03C3.
    std::size_t j = i;
    while (j > 0 && is_case_ignorable(text[j - 1]))
        --j;
    bool final_sigma = j > 0 && is_cased(text[j - 1]);
    if (final_sigma) {
        std::size_t k = i + 1;
        while (k < text.size() && is_case_ignorable(text[k]))
            ++k;
        final_sigma = k == text.size() || !is_cased(text[k]);
    }
    return std::u32string(1, final_sigma ? char32_t{0x03C2} : char32_t{0x03C3});
}

bool is_printable(char32_t cp) {
    // ASCII is settled before the category test, so the plain space counts as printable although
    // other space separators do not.
    if (cp < 0x80)
        return cp >= 0x20 && cp < 0x7F;
    if (!is_valid(cp))
        return false;
    switch (QChar::category(cp)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

} // namespace plotwell::unicode_case
