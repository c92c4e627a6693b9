/*
 * Parses a search criterion into a tree, resolves its field names to table columns and evaluates
 * the tree for one row at a time with three-valued logic. parse() cuts the text into tokens,
 * builds the tree by recursive descent and then collects pointers to the literals inside it.
 * bind() has to run before matches() and equalityConjunction(), because both use the column
 * numbers it writes into the operands. scanShape() and setLiterals() form a shorter path: the
 * first reduces another text to its shape and literals, the second writes those literals into an
 * existing tree through the collected pointers, so neither tree nor binding is built again.
 */
#include "host/db/find_criterion.h"

#include <algorithm>
#include <charconv>

#include "host/db/record_table.h"
#include "host/db/sql_tokenizer.h"
#include "host/db/text_fold.h"
#include "session/dates.h"
#include "session/failure.h"

namespace velmora::host {

// One node of the parsed tree. Or and And have exactly two children, Not has one, and the other
// kinds have none and use the operands instead.
struct FindCriterion::Node {
    using LiteralOrigin = FindCriterion::LiteralOrigin;
    enum class Kind { Or, And, Not, Compare, IsNull, IsNotNull, Like, NotLike };
    Kind kind;
    std::string op;  // comparison operator
    std::vector<std::unique_ptr<Node>> children;
    // Operands of a comparison: a field (name, bound column) or a literal.
    struct Operand {
        bool isField = false;
        std::string name;
        size_t column = 0;
        Value literal;
        int slot =
            -1;  // index among the criterion's literals when read from a number, text or date
        LiteralOrigin origin = LiteralOrigin::Number;
    };
    // Compare uses both operands; IsNull, IsNotNull, Like and NotLike use only `left`. Operands a
    // node does not use keep isField false and slot -1, so bindNode() and collectLiterals() can
    // visit both on every node and pass over them.
    Operand left, right;
    std::string pattern;  // LIKE in canonical form (% and _, escape '\')
};

namespace {

using Node = FindCriterion::Node;
using LiteralOrigin = Node::LiteralOrigin;
// Unknown is the result of comparing with a missing value. It has to stay apart from False until
// the root is reached, because NOT turns False into True but leaves Unknown as it is.
enum class Truth { False, True, Unknown };

// A number token's value: whole when it is written as one that fits 64 bits, floating otherwise.
Value numberValue(std::string_view s, bool negative) {
    int64_t i = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), i);
    // The integer reading counts only if it used up the whole token. For "12.5" it stops at the
    // point with 12, so the token is read again as the floating value 12.5; a number too large for
    // 64 bits takes the same way.
    if (ec == std::errc() && p == s.data() + s.size()) return Value(negative ? -i : i);
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return Value(negative ? -d : d);
}

// Being noreturn, it may end a function that has a result, as in parseNot(), without a return
// statement after it.
[[noreturn]] void fail(const std::string& reason) {
    throw Failure(FailureCategory::Database, failure_number::kDatabase,
                  "Das Suchkriterium kann nicht gelesen werden: " + reason);
}

// Raises only the ASCII letters a to z; other bytes, such as those of a UTF-8 umlaut, stay as they
// are. That is enough for the keywords it is compared with.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
}

// Recursive descent with one method per precedence level: parseOr() calls parseAnd(), which calls
// parseNot(), which reads a parenthesis or a single condition. Each method leaves m_i on the first
// token it did not use.
class Parser {
public:
    explicit Parser(std::vector<SqlToken> tokens) {
        // Blanks are dropped here, so the methods can look at the next token directly and "- 5"
        // reads the same as "-5".
        for (auto& t : tokens)
            if (t.kind != SqlTokenKind::Space) m_t.push_back(std::move(t));
    }
    std::unique_ptr<Node> parseAll() {
        if (m_t.empty()) fail("es ist leer");
        auto n = parseOr();
        // parseOr() simply stops at a token it cannot continue with. Without this check the rest
        // of "a = 1 b = 2" would be ignored instead of refused.
        if (m_i != m_t.size()) fail("unerwartet '" + m_t[m_i].text + "'");
        return n;
    }

private:
    bool atWord(std::string_view w) const {
        return m_i < m_t.size() && m_t[m_i].kind == SqlTokenKind::Word && upper(m_t[m_i].text) == w;
    }
    bool atSymbol(std::string_view s) const {
        return m_i < m_t.size() && m_t[m_i].kind == SqlTokenKind::Symbol && m_t[m_i].text == s;
    }

    std::unique_ptr<Node> binary(Node::Kind kind, std::unique_ptr<Node> a,
                                 std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->children.push_back(std::move(a));
        n->children.push_back(std::move(b));
        return n;
    }
    std::unique_ptr<Node> parseOr() {
        auto n = parseAnd();
        while (atWord("OR")) {
            ++m_i;
            // The tree grows to the left: "a=1 OR b=2 OR c=3" becomes Or(Or(a, b), c), so
            // evaluate() meets the conditions in the order of the text.
            n = binary(Node::Kind::Or, std::move(n), parseAnd());
        }
        return n;
    }
    std::unique_ptr<Node> parseAnd() {
        auto n = parseNot();
        while (atWord("AND")) {
            ++m_i;
            n = binary(Node::Kind::And, std::move(n), parseNot());
        }
        return n;
    }
    std::unique_ptr<Node> parseNot() {
        if (atWord("NOT")) {
            ++m_i;
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Not;
            // NOT takes only the next factor, which may be another NOT. "NOT a=1 AND b=2" is
            // therefore read as (NOT a=1) AND b=2.
            n->children.push_back(parseNot());
            return n;
        }
        // A parenthesis here always opens a whole expression, never a single operand: "(a) = 1"
        // fails at the ")", where a comparison is expected.
        if (atSymbol("(")) {
            ++m_i;
            auto n = parseOr();
            if (!atSymbol(")")) fail("')' fehlt");
            ++m_i;
            return n;
        }
        auto n = std::make_unique<Node>();
        n->left = operand();
        if (atWord("IS")) {
            ++m_i;
            bool negated = atWord("NOT");
            if (negated) ++m_i;
            if (!atWord("NULL")) fail("NULL nach IS erwartet");
            ++m_i;
            n->kind = negated ? Node::Kind::IsNotNull : Node::Kind::IsNull;
            return n;
        }
        // This NOT stands after the operand and belongs to LIKE; a NOT before the operand was
        // already taken above. Anything but LIKE after it is an error.
        bool notLike = atWord("NOT");
        if (notLike) ++m_i;
        if (atWord("LIKE")) {
            ++m_i;
            if (m_i >= m_t.size() || m_t[m_i].kind != SqlTokenKind::String)
                fail("LIKE braucht ein Muster in Hochkommas");
            // The wildcards change to % and _, and characters that would act as wildcards or
            // escape in the new form get a backslash: 'a*5%' becomes a%5\%. The pattern is kept in
            // the node and gets no literal slot.
            for (char c : m_t[m_i].value) {
                if (c == '*')
                    n->pattern += '%';
                else if (c == '?')
                    n->pattern += '_';
                else if (c == '%' || c == '_' || c == '\\') {
                    n->pattern += '\\';
                    n->pattern += c;
                } else
                    n->pattern += c;
            }
            ++m_i;
            n->kind = notLike ? Node::Kind::NotLike : Node::Kind::Like;
            return n;
        }
        if (notLike) fail("LIKE nach NOT erwartet");
        static const char* ops[] = {"=", "<>", "!=", "<", "<=", ">", ">="};
        if (m_i < m_t.size() && m_t[m_i].kind == SqlTokenKind::Symbol &&
            std::find(std::begin(ops), std::end(ops), m_t[m_i].text) != std::end(ops)) {
            // "!=" is stored as "<>", so evaluate() has only six operators to tell apart.
            n->op = m_t[m_i].text == "!=" ? "<>" : m_t[m_i].text;
            ++m_i;
            n->right = operand();
            n->kind = Node::Kind::Compare;
            return n;
        }
        fail(m_i < m_t.size() ? "Vergleich erwartet vor '" + m_t[m_i].text + "'"
                              : "Vergleich erwartet am Ende");
    }

    // Reads one field or literal and moves past it. Only literals from number, text and date
    // tokens take a slot; the words NULL, TRUE and FALSE keep slot -1, since they are part of the
    // shape and setLiterals() never replaces them.
    Node::Operand operand() {
        if (m_i >= m_t.size()) fail("Wert erwartet am Ende");
        const SqlToken& t = m_t[m_i];
        Node::Operand o;
        bool negative = false;
        // A minus is accepted only directly before a number token. Before anything else it stays
        // the current token and ends in the error of the default case.
        if (t.kind == SqlTokenKind::Symbol && t.text == "-" && m_i + 1 < m_t.size() &&
            m_t[m_i + 1].kind == SqlTokenKind::Number) {
            negative = true;
            ++m_i;
        }
        const SqlToken& v = m_t[m_i];
        switch (v.kind) {
            case SqlTokenKind::Word:
                if (upper(v.text) == "NULL") {
                    o.literal = Value();
                    break;
                }
                if (upper(v.text) == "TRUE" || upper(v.text) == "FALSE") {
                    o.literal = Value(upper(v.text) == "TRUE");
                    break;
                }
                o.isField = true;
                o.name = v.text;
                break;
            case SqlTokenKind::BracketName:
                o.isField = true;
                o.name = v.value;
                break;
            case SqlTokenKind::String:
                o.literal = Value(v.value);
                o.origin = LiteralOrigin::Text;
                o.slot = m_slots++;
                break;
            case SqlTokenKind::Date: {
                // Year, month and day are taken from fixed places of the token's value, as in
                // 2024-03-15: four digits at 0, two at 5 and two at 8.
                dates::CivilDate d{std::stoi(v.value.substr(0, 4)), std::stoi(v.value.substr(5, 2)),
                                   std::stoi(v.value.substr(8, 2))};
                o.literal = Value(DayNumber{dates::dayNumberFromCivil(d)});
                o.origin = LiteralOrigin::Date;
                o.slot = m_slots++;
                break;
            }
            case SqlTokenKind::Number:
                o.literal = numberValue(v.text, negative);
                // The sign is remembered in the origin because the number token does not contain
                // it. setLiterals() needs it to negate a later number of the same shape.
                o.origin = negative ? LiteralOrigin::NegativeNumber : LiteralOrigin::Number;
                o.slot = m_slots++;
                break;
            default:
                fail("Wert erwartet vor '" + v.text + "'");
        }
        ++m_i;
        return o;
    }

    std::vector<SqlToken> m_t;
    size_t m_i = 0;
    // Next free slot. Operands are read from left to right, so slot numbers follow the order of
    // the literals in the text, the order in which scanShape() lists them too.
    int m_slots = 0;
};

bool isNumeric(const Value& v) {
    return v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Double ||
           v.kind() == Value::Kind::Boolean || v.kind() == Value::Kind::Date;
}
double numeric(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Integer:
            return static_cast<double>(v.integer());
        case Value::Kind::Double:
            return v.real();
        case Value::Kind::Boolean:
            // True counts as -1, so a field holding the number -1 equals TRUE and one holding 1
            // does not.
            return v.boolean() ? -1 : 0;
        case Value::Kind::Date:
            return v.date().days;
        default:
            return 0;
    }
}

// -1, 0, 1 in the dialect's order: numbers before texts, numbers by value, texts byte by byte.
int compare(const Value& a, const Value& b) {
    bool an = isNumeric(a), bn = isNumeric(b);
    if (an && bn) {
        // Two integers are compared as integers, since a double cannot hold every 64-bit value:
        // 9007199254740993 and 9007199254740992 would come out equal.
        if (a.kind() == Value::Kind::Integer && b.kind() == Value::Kind::Integer)
            return a.integer() < b.integer() ? -1 : a.integer() > b.integer();
        double x = numeric(a), y = numeric(b);
        return x < y ? -1 : x > y;
    }
    if (an != bn) return an ? -1 : 1;
    int c = a.text().compare(b.text());
    return c < 0 ? -1 : c > 0;
}

// Needs bind() first: the column of an unbound field is still 0, so the value would come from
// column 0.
Value operandValue(const Node::Operand& o, const RecordTable& t, size_t row) {
    return o.isField ? t.value(o.column, row) : o.literal;
}

// Or stops at the first True and And at the first False, as the other side cannot change the
// result then. Otherwise one Unknown side makes the whole Unknown: with a missing, "a=1 OR b=2" is
// True where b is 2 and Unknown elsewhere.
Truth evaluate(const Node& n, const RecordTable& t, size_t row) {
    switch (n.kind) {
        case Node::Kind::Or: {
            Truth a = evaluate(*n.children[0], t, row);
            if (a == Truth::True) return a;
            Truth b = evaluate(*n.children[1], t, row);
            if (b == Truth::True) return b;
            return (a == Truth::Unknown || b == Truth::Unknown) ? Truth::Unknown : Truth::False;
        }
        case Node::Kind::And: {
            Truth a = evaluate(*n.children[0], t, row);
            if (a == Truth::False) return a;
            Truth b = evaluate(*n.children[1], t, row);
            if (b == Truth::False) return b;
            return (a == Truth::Unknown || b == Truth::Unknown) ? Truth::Unknown : Truth::True;
        }
        case Node::Kind::Not: {
            Truth a = evaluate(*n.children[0], t, row);
            return a == Truth::Unknown ? a : (a == Truth::True ? Truth::False : Truth::True);
        }
        case Node::Kind::IsNull:
            return operandValue(n.left, t, row).isNull() ? Truth::True : Truth::False;
        case Node::Kind::IsNotNull:
            return operandValue(n.left, t, row).isNull() ? Truth::False : Truth::True;
        case Node::Kind::Like:
        case Node::Kind::NotLike: {
            Value v = operandValue(n.left, t, row);
            if (v.isNull()) return Truth::Unknown;
            bool m = likeMatch(n.pattern, v.isText() ? v.text() : v.toText(), U'\\');
            // True when the match result agrees with what the node asks for: a match for LIKE, no
            // match for NOT LIKE. A missing value has already left as Unknown, so NOT LIKE does
            // not find it either.
            return (m == (n.kind == Node::Kind::Like)) ? Truth::True : Truth::False;
        }
        case Node::Kind::Compare: {
            Value a = operandValue(n.left, t, row), b = operandValue(n.right, t, row);
            // compare() has no place for a missing value, so both sides are checked before the
            // call.
            if (a.isNull() || b.isNull()) return Truth::Unknown;
            int c = compare(a, b);
            bool r = n.op == "="    ? c == 0
                     : n.op == "<>" ? c != 0
                     : n.op == "<"  ? c < 0
                     : n.op == "<=" ? c <= 0
                     : n.op == ">"  ? c > 0
                                    : c >= 0;
            return r ? Truth::True : Truth::False;
        }
    }
    return Truth::False;
}

void bindNode(Node& n, const RecordTable& t) {
    for (auto& c : n.children) bindNode(*c, t);
    for (Node::Operand* o : {&n.left, &n.right}) {
        if (!o->isField) continue;
        auto col = t.findColumn(o->name);
        if (!col)
            throw Failure(FailureCategory::Database, failure_number::kFieldNotFound,
                          "Das Feld '" + o->name +
                              "' des Suchkriteriums ist in der Datensatzgruppe nicht enthalten.");
        o->column = *col;
    }
}

// Appends the terms below `n` to `out` and returns false at the first condition of another form.
// `out` may then hold some terms already, so the caller has to discard it.
bool collectEquality(const Node& n, std::vector<FindCriterion::EqualityTerm>& out) {
    if (n.kind == Node::Kind::And)
        return collectEquality(*n.children[0], out) && collectEquality(*n.children[1], out);
    if (n.kind == Node::Kind::IsNull && n.left.isField) {
        out.push_back({n.left.column, Value()});
        return true;
    }
    // Exactly one side must be a field, and either may be: "5 = a" gives the same term as "a = 5".
    // Two fields or two literals are refused.
    if (n.kind == Node::Kind::Compare && n.op == "=" && n.left.isField != n.right.isField) {
        const Node::Operand& f = n.left.isField ? n.left : n.right;
        const Node::Operand& l = n.left.isField ? n.right : n.left;
        if (l.literal.isNull()) return false;  // "= NULL" is never true; leave it to the scan
        // The term gets a copy of the value, which a later setLiterals() does not change. The slot
        // goes with it so that the current value can be fetched through literal().
        out.push_back({f.column, l.literal, l.slot});
        return true;
    }
    return false;
}

// Two different marks keep the kinds apart: "a=1" and "a='1'" get different shapes.
constexpr char kNumberMark = '\1';
constexpr char kTextMark = '\2';

bool isLike(std::string_view word) {
    return word.size() == 4 && (word[0] | 0x20) == 'l' && (word[1] | 0x20) == 'i' &&
           (word[2] | 0x20) == 'k' && (word[3] | 0x20) == 'e';
}

Value textValue(const CriterionShape::Literal& l) {
    std::string v;
    v.reserve(l.text.size());
    for (size_t i = 0; i < l.text.size(); ++i) {
        v += l.text[i];
        if (l.text[i] == l.quote) ++i;  // a doubled quote stands for one
    }
    return Value(std::move(v));
}

}  // namespace

FindCriterion::FindCriterion(std::unique_ptr<Node> root) : m_root(std::move(root)) {}
FindCriterion::FindCriterion(FindCriterion&&) noexcept = default;
FindCriterion& FindCriterion::operator=(FindCriterion&&) noexcept = default;
// The destructor and the moves are defined here because unique_ptr needs the complete Node to
// delete it, and the header only declares that type.
FindCriterion::~FindCriterion() = default;

// Stores the address of each literal under its slot. The nodes live on the heap and stay in place
// when the criterion is moved, so the pointers remain valid as long as the tree does.
void FindCriterion::collectLiterals(Node& n, std::vector<LiteralSlot>& out) {
    for (auto& c : n.children) collectLiterals(*c, out);
    for (Node::Operand* o : {&n.left, &n.right}) {
        if (o->slot < 0) continue;
        // The walk need not meet the slots in ascending order, so the list grows to whatever slot
        // comes up.
        if (out.size() <= static_cast<size_t>(o->slot))
            out.resize(static_cast<size_t>(o->slot) + 1);
        out[static_cast<size_t>(o->slot)] = {&o->literal, o->origin};
    }
}

FindCriterion FindCriterion::parse(std::string_view text) {
    std::vector<SqlToken> tokens;
    try {
        tokens = tokenizeSql(text);
    } catch (const Failure& f) {
        // Keeps what follows the first ": " of the tokenizer's message; fail() puts this parser's
        // own introduction before it.
        fail(f.description().substr(f.description().find(": ") + 2));
    }
    FindCriterion criterion(Parser(std::move(tokens)).parseAll());
    collectLiterals(*criterion.m_root, criterion.m_literals);
    return criterion;
}

// Cut by the dialect's lexer (cutSql): blanks, words, bracketed names and symbols stay as
// written; a number or a text becomes its mark. Whatever the lexer refuses, and dates and LIKE
// (whose pattern is no operand), make the scan give up, so those texts keep the whole parse.
bool FindCriterion::scanShape(std::string_view s, CriterionShape& out) {
    using Kind = CriterionShape::LiteralKind;
    // After a false result `out` holds only what was cut before the scan stopped and must not be
    // used.
    out.shape.clear();
    out.literals.clear();
    try {
        return cutSql(s, [&](SqlTokenKind kind, size_t start, size_t end) {
            const std::string_view text = s.substr(start, end - start);
            switch (kind) {
                case SqlTokenKind::Number:
                    out.literals.push_back({Kind::Number, text});
                    out.shape += kNumberMark;
                    return true;
                case SqlTokenKind::String:
                    out.literals.push_back({Kind::Text, text.substr(1, text.size() - 2), text[0]});
                    out.shape += kTextMark;
                    return true;
                case SqlTokenKind::Date:
                    return false;
                case SqlTokenKind::Word:
                    if (isLike(text)) return false;
                    break;
                case SqlTokenKind::BracketName:
                    // Names are copied into the shape unchanged, so a mark byte inside one could
                    // not be told from the mark of a literal.
                    if (text.find(kNumberMark) != std::string_view::npos ||
                        text.find(kTextMark) != std::string_view::npos)
                        return false;
                    break;
                default:
                    break;
            }
            out.shape += text;
            return true;
        });
    } catch (const Failure&) {
        return false;
    }
}

bool FindCriterion::setLiterals(const CriterionShape& scanned) {
    using Kind = CriterionShape::LiteralKind;
    // Everything is checked before the first value is written, so a refusal leaves the criterion
    // as it was. A date literal fits neither kind, so a criterion containing one is always
    // refused.
    if (scanned.literals.size() != m_literals.size()) return false;
    for (size_t i = 0; i < m_literals.size(); ++i) {
        const bool number = m_literals[i].origin == LiteralOrigin::Number ||
                            m_literals[i].origin == LiteralOrigin::NegativeNumber;
        const bool text = m_literals[i].origin == LiteralOrigin::Text;
        if (scanned.literals[i].kind == Kind::Number ? !number : !text) return false;
    }
    for (size_t i = 0; i < m_literals.size(); ++i) {
        const CriterionShape::Literal& l = scanned.literals[i];
        *m_literals[i].value =
            l.kind == Kind::Number
                ? numberValue(l.text, m_literals[i].origin == LiteralOrigin::NegativeNumber)
                : textValue(l);
    }
    return true;
}

const Value& FindCriterion::literal(size_t index) const { return *m_literals.at(index).value; }

void FindCriterion::bind(const RecordTable& table) { bindNode(*m_root, table); }

bool FindCriterion::matches(const RecordTable& table, size_t row) const {
    // Unknown counts as no match, just like False.
    return evaluate(*m_root, table, row) == Truth::True;
}

std::optional<std::vector<FindCriterion::EqualityTerm>> FindCriterion::equalityConjunction() const {
    std::vector<EqualityTerm> terms;
    if (!collectEquality(*m_root, terms)) return std::nullopt;
    std::sort(terms.begin(), terms.end(),
              [](const auto& a, const auto& b) { return a.column < b.column; });
    // After sorting, two terms for one column are neighbours. "a=1 AND a=2" cannot be expressed as
    // one value per column, so such a criterion gives no result here.
    for (size_t i = 1; i < terms.size(); ++i)
        if (terms[i].column == terms[i - 1].column) return std::nullopt;
    return terms;
}

}  // namespace velmora::host
