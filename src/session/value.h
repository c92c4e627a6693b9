#pragma once
// A field value of the host database and the dynamically typed values that the host and the
// support library pass around: null, whole number, floating number, text, date, Boolean.
// Null is distinct from the empty text. A date is a day number: whole days counted from
// 30 December 1899 (day 1 is 31 December 1899, 1 January 2005 is 38353).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "session/export_macro.h"

namespace velmora {

struct DayNumber {
    int32_t days = 0;
    bool operator==(const DayNumber&) const = default;
};

class VELMORA_EXPORT Value {
public:
    enum class Kind { Null, Integer, Double, Text, Date, Boolean };

    Value() = default;  // null
    Value(int v) : m_v(int64_t{v}) {}
    Value(int64_t v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(bool v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(std::string_view v) : m_v(std::string(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(DayNumber d) : m_v(d) {}

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isText() const { return kind() == Kind::Text; }
    bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Double; }

    // Exact accessors: the value must be of that kind (std::bad_variant_access otherwise).
    int64_t integer() const { return std::get<int64_t>(m_v); }
    double real() const { return std::get<double>(m_v); }
    const std::string& text() const { return std::get<std::string>(m_v); }
    DayNumber date() const { return std::get<DayNumber>(m_v); }
    bool boolean() const { return std::get<bool>(m_v); }

    // Converting accessors, as the host's dynamic typing does it: numbers from text by their
    // leading numeric part ("." decimal point; 0 without one), null as 0 / "", True as -1.
    double toDouble() const;
    int64_t toInteger() const;  // rounds half to even, as the host's conversions do
    std::string toText()
        const;  // numbers in plain decimal ("12", "2.5"), dates as dd.mm.yyyy, null ""

    bool operator==(const Value& other) const = default;

private:
    std::variant<std::monostate, int64_t, double, std::string, DayNumber, bool> m_v;
};

// The leading numeric value of a text: optional blanks, sign, digits, "." and fraction, an
// exponent; 0 when the text does not begin with a number ("12abc" gives 12, "abc" gives 0).
VELMORA_EXPORT double leadingNumber(std::string_view text);

// Rounding to the nearest whole number, ties to even (2.5 gives 2, 3.5 gives 4). A value beyond
// the 64-bit range gives the nearest end of it, NaN gives 0: callers check their own range.
VELMORA_EXPORT int64_t roundHalfEven(double v);

// A number as a comparison of codes and ids needs it: a whole number of 64 bits exactly, any
// other number as a double. 9007199254740993 and 9007199254740992 differ, although their doubles
// are one; 100 equals 100.0.
class VELMORA_EXPORT ExactNumber {
public:
    ExactNumber() = default;
    explicit ExactNumber(double number) : m_number(number) {}
    explicit ExactNumber(int64_t whole)
        : m_whole(true), m_integer(whole), m_number(static_cast<double>(whole)) {}

    // The leading numeric value of a text ("." decimal point; 0 without one): exact where it is
    // written as whole digits that fit 64 bits ("100", " -7", "100abc").
    static ExactNumber ofText(std::string_view text);

    bool operator==(const ExactNumber& other) const;

private:
    bool m_whole = false;
    int64_t m_integer = 0;
    double m_number = 0.0;
};

}  // namespace velmora
