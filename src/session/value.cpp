#include "session/value.h"

#include <charconv>
#include <clocale>
#include <locale.h>
#include <stdlib.h>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "session/dates.h"

namespace velmora {

double leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    size_t intDigits = i - digitsStart;
    size_t fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        fracDigits = j - i - 1;
        // A point counts only with a digit on at least one side: "5." gives 5 and ".5" gives 0.5,
        // while a lone "." leaves no digits and ends in 0.
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        size_t expStart = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        // The exponent is taken only when it has a digit, so "2e3x" gives 2000 but "2e" and "2e+"
        // give 2.
        if (j > expStart) i = j;
    }
    // from_chars reads "." whatever the process locale says (a toolkit may switch it to German).
    std::string_view number = text.substr(start, i - start);
    // from_chars accepts a leading minus but rejects a plus.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Beyond the range of a double: what the C conversion gives (infinity or 0), in the C
        // locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // strtod_l needs a terminated string, which a view into the text does not promise, hence
        // the copy. The locale is created once and kept for the life of the process.
        return strtod_l(std::string(number).c_str(), nullptr, cLocale);
    }
    return error == std::errc() ? value : 0.0;
}

ExactNumber ExactNumber::ofText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const bool fraction = i < text.size() && (text[i] == '.' || text[i] == 'e' || text[i] == 'E');
    // "100.0" and "1e2" take the double path below, yet still equal 100 through operator==. Whole
    // digits too large for 64 bits also end there, as from_chars then reports an error.
    if (i > digits && !fraction) {
        if (text[start] == '+') ++start;
        int64_t whole = 0;
        const auto [end, error] = std::from_chars(text.data() + start, text.data() + i, whole);
        if (error == std::errc() && end == text.data() + i) return ExactNumber(whole);
    }
    return ExactNumber(leadingNumber(text));
}

bool ExactNumber::operator==(const ExactNumber& other) const {
    if (m_whole && other.m_whole) return m_integer == other.m_integer;
    if (!m_whole && !other.m_whole) return m_number == other.m_number;
    // A whole number and a double: equal only when the double is that very whole number.
    const ExactNumber& whole = m_whole ? *this : other;
    const double number = m_whole ? other.m_number : m_number;
    // The range is checked before the cast, which would be undefined outside it. The upper end is
    // excluded because 2^63 is one more than the largest int64_t; the negated form also turns NaN
    // away.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0) ||
        number != std::trunc(number)) {
        return false;
    }
    // Compared as integers, since converting the whole number to double could round it:
    // 9007199254740993 against the double 9007199254740992.0 is unequal here, but would be equal
    // as doubles.
    return static_cast<int64_t>(number) == whole.m_integer;
}

int64_t roundHalfEven(double v) {
    if (std::isnan(v)) return 0;
    // Beyond the 64-bit range the conversion would be undefined: such a value stands at the nearest
    // end.
    if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(
        std::nearbyint(v));  // the default rounding mode is to nearest, ties to even
}

double Value::toDouble() const {
    switch (kind()) {
        case Kind::Null:
            return 0.0;
        case Kind::Integer:
            return static_cast<double>(integer());
        case Kind::Double:
            return real();
        case Kind::Text:
            return leadingNumber(text());
        case Kind::Date:
            return date().days;
        case Kind::Boolean:
            return boolean() ? -1.0 : 0.0;
    }
    return 0.0;
}

int64_t Value::toInteger() const {
    // Returned directly, because the way through double would turn 9007199254740993 into
    // 9007199254740992.
    if (kind() == Kind::Integer) return integer();
    return roundHalfEven(toDouble());
}

static std::string plainDouble(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        return std::to_string(static_cast<int64_t>(v));
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

std::string Value::toText() const {
    switch (kind()) {
        case Kind::Null:
            return {};
        case Kind::Integer:
            return std::to_string(integer());
        case Kind::Double:
            return plainDouble(real());
        case Kind::Text:
            return text();
        case Kind::Date:
            return dates::formatDate(date().days, "dd.mm.yyyy");
        case Kind::Boolean:
            return boolean() ? "Wahr" : "Falsch";
    }
    return {};
}

}  // namespace velmora
