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
//
// Texts that differ only in their literals ("SuPrAddrId=12 AND SuPrProcessId=34" and "...=56
// AND ...=78") have one shape: scanShape() cuts a text into its shape and its literals without
// building tokens, and a criterion parsed from one text of a shape serves every other text of
// it once setLiterals() has put that text's literals in (memory_recordset.h keeps a few).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/value.h"

namespace velmora::host {

class RecordTable;

// A criterion text with its number and text literals taken out: `shape` is the text with each
// such literal replaced by one mark byte (\1 number, \2 text), `literals` are the literals in
// the order of the text, as views into the text.
struct CriterionShape {
    enum class LiteralKind : uint8_t { Number, Text };
    struct Literal {
        LiteralKind kind;
        std::string_view
            text;        // a number as written; a text between its quotes, quotes still doubled
        char quote = 0;  // the text's quote character
    };
    std::string shape;
    std::vector<Literal> literals;
};

class FindCriterion {
public:
    // Parses `text`; throws velmora::Failure (Database) when it cannot be read.
    static FindCriterion parse(std::string_view text);

    // Cuts `text` into `out` (its buffers are reused). False for a text this quick scan leaves to
    // parse() every time: one with a date literal, LIKE, a character outside the dialect, an
    // unterminated literal or bracket, a malformed number or a mark byte. For every text it
    // accepts, two texts of one shape give the same tokens but for their literals' values.
    static bool scanShape(std::string_view text, CriterionShape& out);
    // Puts the literals of a text of this criterion's shape (scanned by scanShape) in place of
    // the criterion's own, keeping the bound columns. False, changing nothing, when the literals
    // do not fit the criterion's (another count or kind).
    bool setLiterals(const CriterionShape& scanned);
    // The criterion's literals from number, text and date tokens, in the order of the text.
    size_t literalCount() const { return m_literals.size(); }
    const Value& literal(size_t index) const;

    // Resolves the field names against `table`; throws Failure (kFieldNotFound) for an unknown one.
    void bind(const RecordTable& table);
    // True when row `row` of the bound table meets the criterion.
    bool matches(const RecordTable& table, size_t row) const;

    // For a conjunction of "field = literal" and "field IS NULL" terms over distinct fields:
    // the bound columns in ascending order with the value each must have (null for IS NULL).
    // Such a criterion can be served by an index over those columns. Needs bind() first.
    // `literal` is the index (literal()) the value was read from, -1 for IS NULL or a word
    // (TRUE, FALSE), whose value no text of the shape changes.
    struct EqualityTerm {
        size_t column;
        Value value;
        int literal = -1;
    };
    std::optional<std::vector<EqualityTerm>> equalityConjunction() const;

    struct Node;
    FindCriterion(FindCriterion&&) noexcept;
    FindCriterion& operator=(FindCriterion&&) noexcept;
    ~FindCriterion();

private:
    explicit FindCriterion(std::unique_ptr<Node> root);
    std::unique_ptr<Node> m_root;
    // Literal i: the operand's value inside the tree, how it was written.
    enum class LiteralOrigin : uint8_t { Number, NegativeNumber, Text, Date };
    struct LiteralSlot {
        Value* value;
        LiteralOrigin origin;
    };
    std::vector<LiteralSlot> m_literals;
    static void collectLiterals(Node& n, std::vector<LiteralSlot>& out);
};

}  // namespace velmora::host
