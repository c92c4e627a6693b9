#pragma once
// The one exception type of the program. A failure stops an operation; the procedure's error
// trap hands it to ErrorHandler. It carries the fields that the host's error dialog shows:
// number, description and line (0 when the failing place has no line number).

#include <cstdint>
#include <stdexcept>
#include <string>

#include "session/export_macro.h"

namespace velmora {

enum class FailureCategory { Input, Database, File, Host, Internal };

class VELMORA_EXPORT Failure : public std::runtime_error {
public:
    Failure(FailureCategory category, int32_t number, std::string description, int32_t line = 0)
        : std::runtime_error(description),
          m_category(category),
          m_number(number),
          m_description(std::move(description)),
          m_line(line) {}

    FailureCategory category() const { return m_category; }
    int32_t number() const { return m_number; }
    const std::string& description() const { return m_description; }
    int32_t line() const { return m_line; }

private:
    FailureCategory m_category;
    int32_t m_number;
    std::string m_description;
    int32_t m_line;
};

// Error numbers used across the program (the host's numbering where it has one).
namespace failure_number {
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInternal = 51;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileExists = 58;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kObjectMissing = 91;
inline constexpr int32_t kDatabase = 3000;  // a statement the database refused or could not run
inline constexpr int32_t kNoCurrentRecord = 3021;
inline constexpr int32_t kFieldNotFound = 3265;
inline constexpr int32_t kSheet = 4000;     // the spreadsheet component
inline constexpr int32_t kSettings = 4100;  // the settings store
}  // namespace failure_number

// The failure of a procedure that finds an object it needs not set (a session global, a record
// set the host did not give): error 91 with the object's name in the description.
inline Failure objectMissing(const std::string& name,
                             FailureCategory category = FailureCategory::Host) {
    return Failure(category, failure_number::kObjectMissing,
                   "Objektvariable nicht festgelegt (" + name + ")");
}

}  // namespace velmora
