#pragma once
// A search criterion of the record set's FindFirst, in the host's dialect:
//   expr   := term { OR term }      term := factor { AND factor }     factor := NOT factor | atom
//   atom   := ( expr ) | operand [ (= | <> | != | < | <= | > | >=) operand | IS [NOT] NULL
//             | [NOT] LIKE 'pattern' ]
//   operand:= field | [field] | 'text' | "text" | number | -number | #date#
// Field names ignore letter case. Comparisons follow the translated dialect: numbers (and day
// numbers) by value, texts byte by byte, a number never equal to a text (numbers sort before
// texts), anything compared with a missing value unknown (so neither true nor false: NOT of it
// is unknown too). LIKE uses * and ? and ignores letter case.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/value.h"

namespace velmora::host {

class RecordTable;

class FindCriterion {
public:
    // Parses `text`; throws velmora::Failure (Database) when it cannot be read.
    static FindCriterion parse(std::string_view text);

    // Resolves the field names against `table`; throws Failure (kFieldNotFound) for an unknown one.
    void bind(const RecordTable& table);
    // True when row `row` of the bound table meets the criterion.
    bool matches(const RecordTable& table, size_t row) const;

    // For a conjunction of "field = literal" and "field IS NULL" terms over distinct fields:
    // the bound columns in ascending order with the value each must have (null for IS NULL).
    // Such a criterion can be served by an index over those columns. Needs bind() first.
    struct EqualityTerm { size_t column; Value value; };
    std::optional<std::vector<EqualityTerm>> equalityConjunction() const;

    struct Node;
    FindCriterion(FindCriterion&&) noexcept;
    FindCriterion& operator=(FindCriterion&&) noexcept;
    ~FindCriterion();

private:
    explicit FindCriterion(std::unique_ptr<Node> root);
    std::unique_ptr<Node> m_root;
};

}  // namespace velmora::host
