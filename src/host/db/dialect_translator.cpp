/*
 * Translates one SELECT statement into the SQL text of SQLite or PostgreSQL. The text is split
 * into tokens, StatementParser turns these into nested levels of clauses, items and pieces, and
 * StatementModel writes them out again or answers questions about order and grouping. Brackets are
 * not kept as text: a piece refers to the level inside them by its index in m_levels, and index 0
 * is the outermost query. The engine is fixed when parsing, because pieces already hold text in
 * that engine's spelling. Input that has no translation ends in throwDialectFailure during
 * parsing.
 */
#include "host/db/dialect_translator.h"

#include <vector>

#include "host/db/german_collation.h"
#include "host/db/sql_tokenizer.h"
#include "host/db/statement_parts.h"

namespace velmora::host {
namespace {

using Tokens = std::vector<SqlToken>;

// Changes only the ASCII letters a to z. The bytes of an umlaut stay as they are, so names that
// differ only in the case of an umlaut do not compare equal.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
}

// The second argument must already be in upper case, since only the token is folded. A string or a
// [name] never matches, because its kind differs, so a column called [Order] is not taken for a
// keyword.
bool isWord(const SqlToken& t, std::string_view upperWord) {
    return t.kind == SqlTokenKind::Word && upper(t.text) == upperWord;
}

bool isSymbol(const SqlToken& t, std::string_view symbol) {
    return t.kind == SqlTokenKind::Symbol && t.text == symbol;
}

// An apostrophe inside the value is doubled so that it cannot end the literal: O'Neil becomes
// 'O''Neil'.
std::string quoteString(std::string_view v) {
    std::string out = "'";
    for (char c : v) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The texts one after the other, separated by ", ".
std::string commaList(const std::vector<std::string>& texts) {
    std::string list;
    for (size_t k = 0; k < texts.size(); ++k) list += (k ? ", " : "") + texts[k];
    return list;
}

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// The form in which rendered expressions are compared: upper case and without blanks, so that "Ort
// desc" and "ORT DESC" both give ORTDESC. It serves comparison only and never goes into a
// statement.
std::string normalized(const std::string& s) {
    std::string out;
    for (char c : upper(s))
        if (!isBlank(c)) out += c;
    return out;
}

// Has to stay a single digit: roundOfSumAt accepts a number of one character, and level turns that
// character into an int by subtracting '0'.
constexpr int kMostRoundPlaces = 8;

// Comparisons whose result depends on the order of texts (=, <> and IN do not: the German
// collation holds only identical texts equal).
bool isOrderComparison(const SqlToken& t) {
    return t.kind == SqlTokenKind::Symbol &&
           (t.text == "<" || t.text == "<=" || t.text == ">" || t.text == ">=");
}

// The leading blank lets it be appended directly to an expression. renderPieces writes it for both
// engines, so a SQLite connection needs a collation registered under this name before it can
// prepare such a statement.
constexpr const char* kGermanCollate = " COLLATE \"de-x-icu\"";

StatementModel::Piece textPiece(std::string text) {
    StatementModel::Piece p;
    p.text = std::move(text);
    return p;
}

}  // namespace

using Model = StatementModel;

// Reads the tokens of a statement into the model's levels, translating each token as it goes.
class StatementParser {
public:
    // Pairs the brackets before anything is parsed, so that level can jump from a "(" to its end.
    // For the tokens ( a ( b ) ) at indexes 0 to 5 this gives m_match[0] = 5 and m_match[2] = 4.
    // Brackets inside strings do not count, because only Symbol tokens are looked at.
    StatementParser(const Tokens& tokens, SqlEngine engine, Model& model)
        : m_t(tokens), m_engine(engine), m_model(model), m_match(tokens.size(), 0) {
        std::vector<size_t> open;
        for (size_t i = 0; i < m_t.size(); ++i) {
            if (m_t[i].kind != SqlTokenKind::Symbol) continue;
            if (m_t[i].text == "(")
                open.push_back(i);
            else if (m_t[i].text == ")") {
                if (open.empty())
                    throwDialectFailure("schließende Klammer ohne öffnende (an Stelle " +
                                        std::to_string(m_t[i].offset + 1) + ")");
                m_match[open.back()] = i;
                open.pop_back();
            }
        }
        if (!open.empty())
            throwDialectFailure("öffnende Klammer ohne schließende (an Stelle " +
                                std::to_string(m_t[open.back()].offset + 1) + ")");
    }

    void run() {
        size_t end = m_t.size();
        // One ";" may close the statement; anything after it would be a second statement.
        size_t last = lastSignificant(0, end);
        // Moving the end hides the closing semicolon from level, which throws on a ";" it meets.
        if (last != end && isSymbol(m_t[last], ";")) end = last;
        size_t first = nextSignificant(0, end);
        if (first == end || !isWord(m_t[first], "SELECT"))
            throwDialectFailure("nur SELECT-Anweisungen werden gelesen");
        level(0, end, true, false);
    }

private:
    size_t nextSignificant(size_t i, size_t end) const {
        while (i < end && m_t[i].kind == SqlTokenKind::Space) ++i;
        return i;
    }
    size_t lastSignificant(size_t b, size_t end) const {
        // The result end means that only blanks were found; it cannot be mistaken for a token,
        // since a real index is below end.
        for (size_t i = end; i > b; --i)
            if (m_t[i - 1].kind != SqlTokenKind::Space) return i - 1;
        return end;
    }

    // A name of ASCII letters, digits and underscores that does not start with a digit stays
    // unquoted; others are quoted, with inner quotes doubled. [Mein Feld] becomes "mein feld" on
    // PostgreSQL and "Mein Feld" on SQLite. Only ASCII letters are folded here, an umlaut keeps
    // its case.
    std::string identifier(const std::string& name) const {
        bool simple = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
        for (char c : name) {
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_';
            simple = simple && ok;
        }
        if (simple) return name;
        // Unquoted names fold to lower case in PostgreSQL; a quoted one keeps that convention.
        std::string n = name;
        if (m_engine == SqlEngine::Postgres)
            for (char& c : n)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        std::string out = "\"";
        for (char c : n) {
            out += c;
            if (c == '"') out += '"';
        }
        return out + "\"";
    }

    // Returns the pattern without surrounding quotes; the caller quotes it and adds ESCAPE '\', on
    // which the backslashes written here depend. Characters that are wildcards only in the engines
    // are escaped: 50%* becomes 50\%%, where the first percent sign is literal and the second
    // stands for the asterisk.
    std::string likePattern(const SqlToken& t) const {
        std::string p;
        const std::string& v = t.value;
        for (size_t i = 0; i < v.size(); ++i) {
            char c = v[i];
            if (c == '*')
                p += '%';
            else if (c == '?')
                p += '_';
            else if (c == '%' || c == '_' || c == '\\') {
                p += '\\';
                p += c;
            } else if (c == '#')
                throwDialectFailure(
                    "das Muster " + t.text +
                    " enthält den Ziffern-Platzhalter #, den die Datenbank nicht kennt");
            else if (c == '[') {
                // [x] with one character stands for that character itself.
                size_t close = v.find(']', i + 1);
                std::string inner =
                    close == std::string::npos ? std::string() : v.substr(i + 1, close - i - 1);
                bool single = inner.size() == 1 ||
                              (!inner.empty() && (static_cast<unsigned char>(inner[0]) >= 0xC0) &&
                               inner.size() <= 4 && inner.find_first_of("-!") == std::string::npos);
                if (!single || inner == "!" || inner == "-")
                    throwDialectFailure("das Muster " + t.text +
                                        " enthält eine Zeichenklasse, die nicht übersetzt wird");
                // The character in brackets is meant literally, so an engine wildcard needs the
                // backslash: [%] becomes \%. [*] becomes a bare asterisk, which LIKE does not
                // treat as a wildcard.
                if (inner == "%" || inner == "_" || inner == "\\") p += '\\';
                p += inner;
                // Stops on the "]"; the loop's own increment then steps past it.
                i = close;
            } else
                p += c;
        }
        return p;
    }

    // The engine text of one token that is neither a "(" nor a LIKE.
    std::string tokenText(size_t i) const {
        const SqlToken& t = m_t[i];
        switch (t.kind) {
            case SqlTokenKind::String:
                return quoteString(t.value);
            case SqlTokenKind::BracketName:
                return identifier(t.value);
            case SqlTokenKind::Date:
                // SQLite has no date type, so the date stays a text literal there and is compared
                // as text.
                return m_engine == SqlEngine::Postgres ? "DATE '" + t.value + "'"
                                                       : "'" + t.value + "'";
            case SqlTokenKind::Symbol: {
                // Here & joins texts, while in both engines it is the bitwise AND.
                if (t.text == "&") return "||";
                // "--" and "/*" open comments in the engines; keep the characters apart.
                const bool glue = i > 0 && m_t[i - 1].kind == SqlTokenKind::Symbol &&
                                  ((t.text == "-" && m_t[i - 1].text == "-") ||
                                   (t.text == "*" && m_t[i - 1].text == "/"));
                // Only directly adjacent symbols are affected, as blanks are tokens of their own:
                // 5--3 is written as 5- -3.
                return glue ? " " + t.text : t.text;
            }
            default:
                return t.text;
        }
    }

    // Searches strictly before i and not below b; npos means that nothing but blanks stands there.
    size_t previousSignificant(size_t i, size_t b) const {
        while (i > b) {
            if (m_t[--i].kind != SqlTokenKind::Space) return i;
        }
        return std::string::npos;
    }

    // Marks a piece for token i (a word or [name] in the level [b, end)) that names one of the
    // host's columns in German order: not a qualifier, function, alias or operand of LIKE.
    // Where it is an operand of an order comparison on its own it is always collated.
    void markGermanName(Model::Piece& p, size_t i, size_t b, size_t end) const {
        // The test uses the bare name, not the engine text, so that brackets and quotes play no
        // part.
        if (!inGermanOrder(p.name)) return;
        const size_t next = nextSignificant(i + 1, end);
        if (next < end && (isSymbol(m_t[next], ".") || isSymbol(m_t[next], "("))) return;
        if (likeOperandEndsAt(i, end)) return;
        // What comes before the name, a qualifier skipped (k.AnspName, [Q].[AnspName]).
        size_t before = previousSignificant(i, b);
        // Steps back over one qualifier per round: for a.b.AnspName it passes b, then a, and ends
        // at the token before a. That token decides whether the name is an alias or the right side
        // of a comparison.
        while (before != std::string::npos && isSymbol(m_t[before], ".")) {
            const size_t qualifier = previousSignificant(before, b);
            if (qualifier == std::string::npos) return;
            before = previousSignificant(qualifier, b);
        }
        // A name after AS is being defined, not read, and a collation behind it would not be valid
        // SQL.
        if (before != std::string::npos && isWord(m_t[before], "AS")) return;
        // This mark takes effect only where the piece is rendered as part of an order; p.collated,
        // set below, takes effect wherever the piece is rendered.
        p.germanName = true;
        size_t after = next;
        // Looks past a NOT, so that NOT BETWEEN counts like BETWEEN.
        if (after < end && isWord(m_t[after], "NOT")) after = nextSignificant(after + 1, end);
        const bool left = next < end && (isOrderComparison(m_t[next]) ||
                                         (after < end && isWord(m_t[after], "BETWEEN")));
        // On the right side the name must be the whole operand. In x < AnspName AND y = 1 it is
        // collated; in x < AnspName & 'a' it is not, because the operand goes on after the name.
        // The end of the level, as before a closing bracket, also ends the operand.
        bool operandEnds = next >= end || isSymbol(m_t[next], ",");
        for (const char* w : {"AND", "OR", "GROUP", "ORDER", "HAVING", "WHERE"})
            operandEnds = operandEnds || (next < end && isWord(m_t[next], w));
        const bool right =
            before != std::string::npos && isOrderComparison(m_t[before]) && operandEnds;
        p.collated = left || right;
    }

    // True when token i ends the operand of a LIKE: LIKE or NOT LIKE follows it.
    bool likeOperandEndsAt(size_t i, size_t end) const {
        if (m_t[i].kind == SqlTokenKind::Space) return false;
        size_t j = nextSignificant(i + 1, end);
        // In x NOT LIKE 'a*' the token directly before LIKE is NOT, which is no operand; the
        // answer is true for x, which reaches LIKE through the step over NOT below. Without this
        // the ::text that level appends would land behind NOT.
        if (j < end && isWord(m_t[j], "LIKE")) return !isWord(m_t[i], "NOT");
        if (j < end && isWord(m_t[j], "NOT")) j = nextSignificant(j + 1, end);
        return j < end && isWord(m_t[j], "LIKE");
    }

    // At i: ROUND ( SUM ( name ) , n ) with n 1 .. 8, blanks anywhere. The index of its last
    // token and the index of SUM's ")", or 0.
    size_t roundOfSumAt(size_t i, size_t end, size_t& sumEnd) const {
        // Positions of the nine significant tokens, from ROUND at 0 over the name at 4 and the
        // number at 7 to the last ")" at 8. A level that ends earlier is no match. As a match ends
        // at index 8 or later, 0 is free to mean no match.
        size_t at[9];
        size_t k = i;
        for (size_t& a : at) {
            if (k >= end) return 0;
            a = k;
            k = nextSignificant(k + 1, end);
        }
        const SqlToken& name = m_t[at[4]];
        if (!isWord(m_t[at[0]], "ROUND") || !isSymbol(m_t[at[1]], "(") ||
            !isWord(m_t[at[2]], "SUM") || !isSymbol(m_t[at[3]], "(") ||
            (name.kind != SqlTokenKind::Word && name.kind != SqlTokenKind::BracketName) ||
            !isSymbol(m_t[at[5]], ")") || !isSymbol(m_t[at[6]], ",") ||
            m_t[at[7]].kind != SqlTokenKind::Number || !isSymbol(m_t[at[8]], ")"))
            return 0;
        // These words are tokenized like names but do not name a column to be summed.
        for (const char* keyword : {"DISTINCT", "ALL", "SELECT", "FROM", "NULL", "CASE"}) {
            if (isWord(name, keyword)) return 0;
        }
        const std::string& n = m_t[at[7]].text;
        // Accepts exactly one digit from 1 to 8; 0, 9, 12 and 2.0 are refused, and the ROUND is
        // then read as ordinary tokens.
        if (n.size() != 1 || n[0] < '1' || n[0] > '0' + kMostRoundPlaces) return 0;
        sumEnd = at[5];
        return at[8];
    }

    // Both ends are included, and blanks between the tokens are kept.
    std::string textOf(size_t from, size_t to) const {
        std::string out;
        for (size_t k = from; k <= to; ++k) out += tokenText(k);
        return out;
    }

    // The item's plain name: one word or [name], in an order followed by ASC or DESC.
    static void nameItem(Model::Item& item, bool order) {
        // Blank pieces are left out, so that spacing does not decide whether an item is a plain
        // name.
        std::vector<const Model::Piece*> sig;
        for (const auto& p : item.pieces) {
            if (p.group >= 0 || !trimmed(p.text).empty()) sig.push_back(&p);
        }
        auto isName = [](const Model::Piece* p) {
            return p->group < 0 && p->places == 0 && !p->name.empty();
        };
        // Ort has one significant piece and gets a name. k.Ort has three and Ort AS Stadt also has
        // three, so both stay without one. A second piece is allowed only in an order, as in Ort
        // DESC, where the check below requires a direction.
        if (sig.empty() || !isName(sig[0]) || sig.size() > (order ? 2u : 1u)) return;
        if (sig.size() == 2) {
            const std::string dir = sig[1]->group < 0 ? upper(sig[1]->text) : std::string();
            if (dir != "ASC" && dir != "DESC") return;
            item.descending = dir == "DESC";
        }
        item.name = sig[0]->name;
    }

    // A result column ROUND(SUM(name), n) AS alias keeps its quick rounding; any other drops it.
    static void markQuickRound(Model::Item& item) {
        std::vector<Model::Piece*> sig;
        for (auto& p : item.pieces) {
            if (p.group >= 0 || !trimmed(p.text).empty()) sig.push_back(&p);
        }
        // AS must follow the ROUND directly: ROUND(SUM(x), 2) AS s qualifies, ROUND(SUM(x), 2) + 1
        // AS s does not.
        item.quickRoundable = sig.size() >= 2 && sig[0]->places > 0 && sig[1]->group < 0 &&
                              upper(sig[1]->text) == "AS";
        if (!item.quickRoundable) {
            // With places at 0 renderPieces writes the piece's plain text, which still holds the
            // whole ROUND expression.
            for (auto& p : item.pieces) p.places = 0;
        }
    }

    // PostgreSQL orders a SELECT DISTINCT only by expressions of its result columns: a result
    // column that is a name in German order (k.AnspName) becomes that name in the collation,
    // under its own name, so that the order in German is one of them.
    void collateDistinctColumn(Model::Item& item) const {
        if (m_engine != SqlEngine::Postgres) return;
        Model::Piece* last = nullptr;
        // Names and dots have to alternate. At the end name is true for an empty item or one that
        // stops after a dot, and both are left alone.
        bool name = true;  // a name is due next, else a "."
        for (Model::Piece& p : item.pieces) {
            if (p.group < 0 && trimmed(p.text).empty()) continue;
            const bool isName = p.group < 0 && p.places == 0 && !p.name.empty();
            if (name ? !isName : trimmed(p.text) != ".") return;
            if (isName) last = &p;
            name = !name;
        }
        if (name || !last || !last->germanName) return;
        // Only the last part is changed: k.AnspName becomes k.AnspName COLLATE "de-x-icu" AS
        // AnspName. The alias is needed because the result column is now an expression but must
        // keep its name.
        last->text += std::string(kGermanCollate) + " AS " + last->text;
        last->germanName = false;
    }

    // Reads tokens [b, end) as one query level; returns its index. `top` marks the statement's
    // outermost level; `rounds` lets ROUND(SUM(name), n) be marked everywhere in the level (an
    // expression inside the outermost HAVING).
    int level(size_t b, size_t end, bool top, bool rounds) {
        const int index = static_cast<int>(m_model.m_levels.size());
        // Reserves the slot before any nested level is read, so that the outermost query gets
        // index 0, which clause, renderLevel and others rely on. The level itself is built in the
        // local lv and moved in at the end, because nested calls append to m_levels and may move
        // its elements, which would leave a reference into it dangling.
        m_model.m_levels.emplace_back();
        Model::Level lv;
        using Kind = Model::ClauseKind;
        size_t i = nextSignificant(b, end);
        // False for the inside of a bracketed expression or an argument list. Its content then
        // goes into the body of the Start clause instead of being split into items.
        lv.select = i < end && isWord(m_t[i], "SELECT");
        Model::Clause clause;
        std::vector<Model::Piece>
            pieces;  // of the item or body being read (leading blanks dropped)
        bool whereSeen = false;
        // Commas separate items only in these clauses. Elsewhere, as in FROM a, b or the arguments
        // of a function, a comma stays part of the body text.
        auto itemsClause = [&] {
            return (clause.kind == Kind::Start && lv.select) || clause.kind == Kind::GroupBy ||
                   clause.kind == Kind::OrderBy;
        };
        // Files the pieces read so far according to the current clause's kind. It therefore has to
        // run before clause is replaced, which startClause takes care of, and once more after the
        // last token.
        auto closeItem = [&] {
            if (!itemsClause()) {
                for (auto& p : pieces) clause.body.push_back(std::move(p));
            } else {
                Model::Item item;
                item.pieces = std::move(pieces);
                nameItem(item, clause.kind == Kind::OrderBy);
                if (clause.kind == Kind::Start && top) markQuickRound(item);
                if (clause.kind == Kind::Start &&
                    upper(clause.modifier).find("DISTINCT") != std::string::npos)
                    collateDistinctColumn(item);
                clause.items.push_back(std::move(item));
            }
            // Needed after the move as well: a moved-from vector has no specified content until it
            // is cleared.
            pieces.clear();
        };
        auto startClause = [&](Kind kind, std::string keyword) {
            closeItem();
            lv.clauses.push_back(std::move(clause));
            clause = Model::Clause();
            clause.kind = kind;
            clause.keyword = std::move(keyword);
        };
        if (lv.select) {
            clause.keyword = m_t[i].text;
            size_t j = nextSignificant(i + 1, end);
            std::string between;
            // The blanks after SELECT go into the modifier and not into the first item, so the
            // statement keeps its spacing when it is rendered.
            for (size_t k = i + 1; k < j; ++k) between += m_t[k].text;
            if (j < end && isWord(m_t[j], "DISTINCTROW"))
                throwDialectFailure("DISTINCTROW wird nicht unterstützt");
            if (j < end && (isWord(m_t[j], "DISTINCT") || isWord(m_t[j], "ALL"))) {
                clause.modifier += between + m_t[j].text;
                between.clear();
                const size_t after = nextSignificant(j + 1, end);
                for (size_t k = j + 1; k < after; ++k) between += m_t[k].text;
                j = after;
            }
            if (j < end && isWord(m_t[j], "TOP")) {
                size_t num = nextSignificant(j + 1, end);
                // The number is copied unchanged behind LIMIT, so only plain digits are accepted.
                if (num >= end || m_t[num].kind != SqlTokenKind::Number ||
                    m_t[num].text.find_first_not_of("0123456789") != std::string::npos)
                    throwDialectFailure("TOP braucht eine ganze Zahl");
                size_t after = nextSignificant(num + 1, end);
                if (after < end && isWord(m_t[after], "PERCENT"))
                    throwDialectFailure("TOP n PERCENT wird nicht unterstützt");
                // The number leaves its place here and returns as LIMIT at the end of the level.
                // SELECT DISTINCT TOP 5 Ort keeps the modifier DISTINCT, stores "5" and starts its
                // items at Ort.
                lv.top = m_t[num].text;
                clause.modifier += between;
                i = after;  // the blanks after the number are dropped with it
            } else {
                clause.modifier += between;
                i = j;
            }
        }
        for (; i < end; ++i) {
            const SqlToken& t = m_t[i];
            if (t.kind == SqlTokenKind::Symbol && t.text == "(") {
                const size_t close = m_match[i];
                // For empty brackets the search ends at close, which is the ")" itself and a valid
                // index, so () counts as an expression.
                const bool expression = !isWord(m_t[nextSignificant(i + 1, close)], "SELECT");
                // The permission to mark ROUND(SUM(name), n) passes through brackets inside the
                // outermost HAVING, but not into a subquery, whose sums belong to a grouping of
                // its own.
                const int inner =
                    level(i + 1, close, false,
                          expression && (rounds || (top && clause.kind == Kind::Having)));
                Model::Piece p;
                p.group = inner;
                pieces.push_back(std::move(p));
                // Continues from the ")", so that the LIKE check after the branches sees the group
                // as an operand and casts it as a whole: (a || b)::text.
                i = close;
            } else if (t.kind == SqlTokenKind::Symbol && t.text == ";") {
                throwDialectFailure("mehr als eine Anweisung");
            } else if (t.kind == SqlTokenKind::Symbol && t.text == "," && itemsClause()) {
                closeItem();
            } else if (t.kind == SqlTokenKind::Word) {
                const std::string w = upper(t.text);
                const size_t n = nextSignificant(i + 1, end);
                size_t sumEnd = 0, roundEnd = 0;
                if ((rounds || (top && (clause.kind == Kind::Having ||
                                        (clause.kind == Kind::Start && lv.select)))) &&
                    w == "ROUND")
                    roundEnd = roundOfSumAt(i, end, sumEnd);
                if (roundEnd) {
                    // The whole expression becomes one piece with two readings. ROUND(SUM(Betrag),
                    // 2) is kept as text, and beside it sum holds SUM(Betrag) and places holds 2;
                    // renderPieces chooses between them.
                    Model::Piece p = textPiece(textOf(i, roundEnd));
                    // The inner search finds the "(" after ROUND and the outer one finds SUM, from
                    // where the text runs to the ")" of the sum.
                    p.sum = textOf(nextSignificant(nextSignificant(i + 1, end) + 1, end), sumEnd);
                    p.places =
                        m_t[nextSignificant(nextSignificant(sumEnd + 1, end) + 1, end)].text[0] -
                        '0';
                    pieces.push_back(std::move(p));
                    i = roundEnd;
                } else if (w == "UNION") {
                    throwDialectFailure("UNION wird nicht unterstützt");
                } else if ((w == "GROUP" || w == "ORDER") && n < end && isWord(m_t[n], "BY")) {
                    // ORDER BY has to be the last clause of a level, so another GROUP BY or ORDER
                    // BY after it is refused.
                    if (clause.kind == Kind::OrderBy) throwDialectFailure(w + " BY nach ORDER BY");
                    std::string keyword;
                    for (size_t k = i; k <= n; ++k) keyword += m_t[k].text;
                    startClause(w == "GROUP" ? Kind::GroupBy : Kind::OrderBy, std::move(keyword));
                    i = n;
                } else if (w == "FROM" && lv.select && clause.kind == Kind::Start) {
                    // Opens a clause only in the select list of a query. In a bracketed expression
                    // such as EXTRACT(YEAR FROM d) the word stays ordinary text, as that level is
                    // not a select.
                    startClause(Kind::From, t.text);
                } else if (w == "WHERE" && !whereSeen &&
                           (clause.kind == Kind::Start || clause.kind == Kind::From ||
                            clause.kind == Kind::Having)) {
                    whereSeen = true;
                    startClause(Kind::Where, t.text);
                } else if (w == "HAVING") {
                    startClause(Kind::Having, t.text);
                } else if (w == "LIKE") {
                    if (n >= end || m_t[n].kind != SqlTokenKind::String)
                        throwDialectFailure("LIKE braucht ein Muster in Hochkommas");
                    // PostgreSQL's LIKE distinguishes upper and lower case, while SQLite's ignores
                    // the case of ASCII letters by default; ILIKE brings the two together.
                    std::string op = m_engine == SqlEngine::Postgres ? "ILIKE" : "LIKE";
                    std::string between;
                    for (size_t k = i + 1; k < n; ++k) between += m_t[k].text;
                    // The pattern's explicit ICU collation gives ILIKE the case folding of all
                    // letters, also where the column has the byte-wise collation "C".
                    std::string collate =
                        m_engine == SqlEngine::Postgres ? " COLLATE \"und-x-icu\"" : "";
                    // LIKE 'A*' becomes ILIKE 'A%' COLLATE "und-x-icu" ESCAPE '\' on PostgreSQL
                    // and LIKE 'A%' ESCAPE '\' on SQLite. The ESCAPE clause is required because
                    // SQLite has no escape character unless one is given.
                    pieces.push_back(textPiece(op + between + quoteString(likePattern(m_t[n])) +
                                               collate + " ESCAPE '\\'"));
                    i = n;
                } else {
                    // The second SELECT opens no level of its own, so the clauses of this one no
                    // longer describe a single query. The mark makes plainClauses refuse the level
                    // and switches off its quick rounding.
                    if (w == "INTERSECT" || w == "EXCEPT") lv.compound = true;
                    Model::Piece p = textPiece(t.text);
                    p.name = t.text;
                    markGermanName(p, i, b, end);
                    pieces.push_back(std::move(p));
                }
            } else {
                Model::Piece p = textPiece(tokenText(i));
                if (t.kind == SqlTokenKind::BracketName) {
                    // The name without brackets or quotes, so that [Ort] and Ort are recognised as
                    // the same column while the text keeps the engine's spelling.
                    p.name = t.value;
                    markGermanName(p, i, b, end);
                }
                pieces.push_back(std::move(p));
            }
            // PostgreSQL has LIKE for texts only; SQLite compares the text of any value.
            if (m_engine == SqlEngine::Postgres && likeOperandEndsAt(i, end))
                pieces.push_back(textPiece("::text"));
        }
        closeItem();
        lv.clauses.push_back(std::move(clause));
        // The order of an INTERSECT or EXCEPT may name only its result columns (PostgreSQL): it
        // keeps the columns' own order.
        if (lv.compound) {
            for (Model::Clause& c : lv.clauses) {
                if (c.kind != Kind::OrderBy) continue;
                for (Model::Item& item : c.items) {
                    for (Model::Piece& p : item.pieces) p.germanName = false;
                }
            }
        }
        m_model.m_levels[static_cast<size_t>(index)] = std::move(lv);
        return index;
    }

    // The tokens and the model are held by reference and must outlive the parser; parse keeps both
    // as locals around it.
    const Tokens& m_t;
    SqlEngine m_engine;
    Model& m_model;
    // For a "(" the index of its ")"; 0 at all other tokens, where it has no meaning.
    std::vector<size_t> m_match;
};

StatementModel StatementModel::parse(std::string_view sql, SqlEngine engine) {
    // The tokens end with this call, so the model has to own whatever text it keeps.
    const Tokens tokens = tokenizeSql(sql);
    StatementModel model;
    model.m_engine = engine;
    StatementParser(tokens, engine, model).run();
    return model;
}

const StatementModel::Clause* StatementModel::clause(ClauseKind kind) const {
    // Searches the outermost level only; a clause in a subquery is not found. The pointer leads
    // into the model and is valid only while the model exists and its levels are unchanged.
    for (const Clause& c : m_levels[0].clauses) {
        if (c.kind == kind) return &c;
    }
    return nullptr;
}

bool StatementModel::grouped() const {
    const Clause* g = clause(ClauseKind::GroupBy);
    if (!g) return false;
    for (const Item& key : g->items) {
        // A GROUP BY whose items are all blank does not count as a grouping.
        if (!key.empty()) return true;
    }
    return false;
}

bool StatementModel::hasTop() const { return !m_levels[0].top.empty(); }

bool StatementModel::plainClauses() const {
    const Level& top = m_levels[0];
    if (!top.select || top.compound) return false;
    // Kinds must rise strictly from clause to clause, which rules out both a repeated clause and
    // one out of order.
    for (size_t i = 1; i < top.clauses.size(); ++i) {
        if (top.clauses[i].kind <= top.clauses[i - 1].kind) return false;
    }
    return true;
}

// Joins the pieces in the engine's spelling. With quickRound, ROUND(SUM(x), 2) becomes
// COALESCE(velmora_round(SUM(x), 2), ROUND(SUM(x), 2)), so a null from the function falls back to
// the engine's own rounding. With ordering, names marked for German order get their collation even
// outside a comparison.
std::string StatementModel::renderPieces(const Pieces& pieces, bool quickRound,
                                         bool ordering) const {
    std::string out;
    for (const Piece& p : pieces) {
        // The brackets were dropped when parsing and are put back here. A nested level gets no
        // options, so a condition or column list given to render touches the outermost level only.
        if (p.group >= 0)
            out += "(" + renderLevel(static_cast<size_t>(p.group), nullptr, quickRound) + ")";
        else if (quickRound && p.places > 0)
            out += "COALESCE(velmora_round(" + p.sum + ", " + std::to_string(p.places) + "), " +
                   p.text + ")";
        else if (p.collated || (ordering && p.germanName))
            out += p.text + kGermanCollate;
        else
            out += p.text;
    }
    return out;
}

std::string StatementModel::orderItemText(const Item& item) const {
    std::string t = trimmed(renderPieces(item.pieces, false, true));
    if (m_engine != SqlEngine::Postgres || t.empty()) return t;
    std::string n = normalized(t);
    // An item that already says where its nulls go is left as written.
    if (n.find("NULLS") != std::string::npos) return t;
    bool desc = n.size() >= 4 && n.compare(n.size() - 4, 4, "DESC") == 0;
    // PostgreSQL sorts nulls as larger than all values, SQLite as smaller. The suffix gives
    // PostgreSQL the order of SQLite: Ort DESC becomes Ort DESC NULLS LAST, and Ort becomes Ort
    // NULLS FIRST.
    return t + (desc ? " NULLS LAST" : " NULLS FIRST");
}

std::vector<std::string> StatementModel::completedOrder() const {
    std::vector<std::string> items;
    if (const Clause* o = clause(ClauseKind::OrderBy)) {
        for (const Item& item : o->items) items.push_back(orderItemText(item));
    }
    if (const Clause* g = clause(ClauseKind::GroupBy)) {
        // Grouped rows come in the order of their group keys; an explicit order is completed
        // with the remaining keys, so that ties come in the same order on every engine.
        std::vector<std::string> have;
        for (const auto& item : items) have.push_back(normalized(item));
        for (const Item& key : g->items) {
            if (key.empty()) continue;
            const std::string k = orderItemText(key);
            // The key is compared both with its additions for ordering and bare. With ORDER BY Ort
            // DESC and GROUP BY Ort, Jahr neither form matches Ort DESC, so Ort is appended again,
            // ascending, before Jahr. That changes nothing, since rows that tie on the first item
            // have equal Ort.
            const std::string plain = normalized(trimmed(renderPieces(key.pieces, false)));
            bool present = false;
            for (const auto& h : have) present = present || h == normalized(k) || h == plain;
            if (!present) {
                items.push_back(k);
                have.push_back(normalized(k));
            }
        }
    }
    return items;
}

std::string StatementModel::renderLevel(size_t index, const RenderOptions* options,
                                        bool quickRound) const {
    const Level& lv = m_levels[index];
    const bool top = index == 0;
    const bool quick = quickRound && !lv.compound;
    // A nested level has no options and keeps its order.
    const bool order = !options || options->order;
    std::string out;
    auto items = [&](const Clause& c, bool quickItems) {
        for (size_t k = 0; k < c.items.size(); ++k)
            out += (k ? "," : "") + renderPieces(c.items[k].pieces, quickItems);
    };
    auto narrowed = [&] {
        if (!out.empty() && !isBlank(out.back())) out += ' ';
        out += "WHERE (" + options->condition + ") ";
    };
    bool hasOrder = false;
    const bool condition = top && options && !options->condition.empty();
    bool conditionPlaced = false;
    // With columns given, the outermost query becomes a plain read of them: its own select list,
    // modifier, grouping, HAVING and order are left out, while FROM and WHERE stay.
    const bool scan = top && options && !options->columns.empty();
    for (const Clause& c : lv.clauses) {
        if (scan && (c.kind == ClauseKind::GroupBy || c.kind == ClauseKind::Having ||
                     c.kind == ClauseKind::OrderBy))
            continue;
        switch (c.kind) {
            case ClauseKind::Start:
                if (scan) {
                    out += c.keyword + " ";
                    out += commaList(options->columns) + " ";
                    break;
                }
                out += c.keyword + c.modifier;
                if (lv.select)
                    items(c, quick);
                else
                    out += renderPieces(c.body, quick);
                break;
            case ClauseKind::GroupBy:
                // WHERE has to stand before GROUP BY, so a condition that found no WHERE clause to
                // join is written here.
                if (condition && !conditionPlaced) {
                    narrowed();
                    conditionPlaced = true;
                }
                out += c.keyword;
                items(c, false);
                break;
            case ClauseKind::OrderBy: {
                hasOrder = true;
                if (!order) break;
                std::vector<std::string> texts;
                // Only the outermost order is completed with the group keys; a nested one is
                // written with just its own items.
                if (top)
                    texts = completedOrder();
                else
                    for (const Item& item : c.items) texts.push_back(orderItemText(item));
                out = trimmed(out + c.keyword) + " " + commaList(texts);
                break;
            }
            case ClauseKind::Where:
                if (condition) {
                    // Both sides need brackets because AND binds more tightly than OR: WHERE a OR
                    // b with the condition c becomes WHERE (a OR b) AND (c).
                    out += c.keyword + " (" + trimmed(renderPieces(c.body, quick)) + ") AND (" +
                           options->condition + ") ";
                    conditionPlaced = true;
                    break;
                }
                [[fallthrough]];
            default:
                out += c.keyword + renderPieces(c.body, quick && c.kind == ClauseKind::Having);
        }
    }
    if (condition && !conditionPlaced) narrowed();
    std::string result = trimmed(out);
    const bool regrouped = scan && !options->groupBy.empty();
    if (regrouped) result += " GROUP BY " + commaList(options->groupBy);
    // A grouping's order, completed with its group keys, where no ORDER BY clause rendered it.
    if (order && (regrouped || (top && !hasOrder && grouped() && !scan))) {
        // The order comes from the statement's own ORDER BY and GROUP BY, also when the grouping
        // was taken from the options.
        if (const std::vector<std::string> texts = completedOrder(); !texts.empty())
            result += " ORDER BY " + commaList(texts);
    }
    // LIMIT must follow ORDER BY, so it is appended last. This holds for nested levels too, each
    // with its own number.
    if (!lv.top.empty()) result += " LIMIT " + lv.top;
    return result;
}

std::string StatementModel::render(const RenderOptions& options) const {
    // velmora_round is not an engine function but has to be registered on the connection; on
    // PostgreSQL the request for quick rounding is ignored.
    return renderLevel(0, &options, options.quickRound && m_engine == SqlEngine::Sqlite);
}

bool StatementModel::Item::empty() const {
    for (const Piece& p : pieces) {
        if (p.group >= 0 || !trimmed(p.text).empty()) return false;
    }
    return true;
}

std::optional<std::vector<StatementModel::OrderKey>> StatementModel::orderKeys() const {
    std::vector<OrderKey> keys;
    std::vector<std::string> have;
    auto german = [](const Item& item) {
        for (const Piece& p : item.pieces) {
            if (p.germanName) return true;
        }
        return false;
    };
    if (const Clause* o = clause(ClauseKind::OrderBy)) {
        for (const Item& item : o->items) {
            // No result means that the order cannot be told by plain column names alone, because
            // an item is an expression or sorts in German order. This differs from an empty list,
            // which means that there is no order at all.
            if (!item.name || german(item)) return std::nullopt;
            keys.push_back({*item.name, item.descending});
            have.push_back(normalized(orderItemText(item)));
        }
    }
    if (const Clause* g = clause(ClauseKind::GroupBy)) {
        for (const Item& key : g->items) {
            if (key.empty()) continue;
            // The test for keys already present has to stay the same as in completedOrder, so that
            // this list matches the rendered ORDER BY entry by entry.
            const std::string k = normalized(orderItemText(key));
            const std::string plain = normalized(trimmed(renderPieces(key.pieces, false)));
            bool present = false;
            for (const auto& h : have) present = present || h == k || h == plain;
            if (present) continue;
            if (!key.name || german(key)) return std::nullopt;
            keys.push_back({*key.name, false});
            have.push_back(k);
        }
    }
    return keys;
}

std::vector<std::string> StatementModel::groupKeyNames() const {
    std::vector<std::string> names;
    if (const Clause* g = clause(ClauseKind::GroupBy)) {
        for (const Item& key : g->items) {
            // A key that is not a plain name, such as k.Ort, gives an empty text, so the positions
            // still match the keys that are not blank.
            if (!key.empty()) names.push_back(key.name.value_or(std::string()));
        }
    }
    return names;
}

std::vector<std::string> StatementModel::resultColumnNames() const {
    std::vector<std::string> names;
    if (const Clause* s = clause(ClauseKind::Start)) {
        // One entry per result column in order, empty where the column is no plain name. Ort AS
        // Stadt gives an empty text, not the alias.
        for (const Item& item : s->items) names.push_back(item.name.value_or(std::string()));
    }
    return names;
}

bool StatementModel::orderIsTheGrouping() const {
    const auto keys = orderKeys();
    const std::vector<std::string> groups = groupKeyNames();
    // The sizes differ when the order has extra entries, for example a key ordered DESC and then
    // appended ascending. Without ORDER BY the completed order is the grouping itself, so plain
    // keys give true; so does a statement with neither clause, where both lists are empty.
    if (!keys || keys->size() != groups.size()) return false;
    for (size_t i = 0; i < groups.size(); ++i) {
        // Positions matter: GROUP BY Ort, Jahr with ORDER BY Jahr gives the keys Jahr, Ort and
        // therefore false.
        if ((*keys)[i].descending || upper((*keys)[i].name) != upper(groups[i])) return false;
    }
    return true;
}

namespace {

bool plainName(const std::string& name) { return keyranges::plainIdentifier(name); }

// The name inside SUM(name), where it is a plain one.
std::optional<std::string> summedName(const std::string& sum) {
    std::string s;
    for (char c : sum)
        if (!isBlank(c)) s += c;
    // The shortest possible form, SUM(x), has six characters. For SUM( Betrag ) the blanks go
    // first, and from the remaining 11 characters the 6 after the opening bracket are taken:
    // Betrag.
    if (s.size() < 6 || upper(s.substr(0, 4)) != "SUM(" || s.back() != ')') return std::nullopt;
    s = s.substr(4, s.size() - 5);
    if (!plainName(s)) return std::nullopt;
    return s;
}

}  // namespace

// Describes a grouping by plain names with at most one distinct rounded sum, or returns nothing as
// soon as a part does not fit. SELECT Ort, ROUND(SUM(Betrag), 2) AS S FROM t GROUP BY Ort HAVING
// ROUND(SUM(Betrag), 2) <> 0 gives the keys {Ort}, the columns {0, -1}, the summed name Betrag, 2
// places and nonZero.
std::optional<StatementModel::HostGrouping> StatementModel::hostGrouping() const {
    if (!grouped() || hasTop() || !plainClauses()) return std::nullopt;
    HostGrouping g;
    for (const std::string& key : groupKeyNames()) {
        if (!plainName(key)) return std::nullopt;
        // Keys that differ only in case are the same column, and keyIndex could then not tell them
        // apart.
        for (const std::string& seen : g.keys)
            if (upper(seen) == upper(key)) return std::nullopt;
        g.keys.push_back(key);
    }
    auto keyIndex = [&](const std::string& name) {
        for (size_t k = 0; k < g.keys.size(); ++k)
            if (upper(g.keys[k]) == upper(name)) return static_cast<int>(k);
        return -1;
    };
    // One ROUND(SUM(name), n): the same name and n everywhere.
    auto takeSum = [&](const Piece& p) {
        const auto name = summedName(p.sum);
        if (!name) return false;
        // The first sum sets the name and the places; later ones, including that in HAVING, must
        // agree. Without any sum the name stays empty.
        if (g.summed.empty()) {
            g.summed = *name;
            g.places = p.places;
            return true;
        }
        return upper(g.summed) == upper(*name) && g.places == p.places;
    };
    // Not null here: run accepts only a SELECT, and level files its first clause under Start.
    const Clause* start = clause(ClauseKind::Start);
    std::vector<bool> shown(g.keys.size(), false);
    for (const Item& item : start->items) {
        if (item.quickRoundable) {
            const Piece* round = nullptr;
            for (const Piece& p : item.pieces)
                if (p.places > 0) round = &p;
            if (!round || !takeSum(*round)) return std::nullopt;
            // -1 stands for the rounded sum; other entries are indexes into g.keys.
            g.columns.push_back(-1);
            continue;
        }
        if (!item.name || !plainName(*item.name)) return std::nullopt;
        const int k = keyIndex(*item.name);
        if (k < 0) return std::nullopt;
        shown[static_cast<size_t>(k)] = true;
        g.columns.push_back(k);
    }
    // DISTINCT has no effect only if each key is shown, as groups then differ in at least one
    // column. With GROUP BY Ort, Jahr and only Ort selected, two groups could give equal rows,
    // which DISTINCT would merge.
    if (upper(start->modifier).find("DISTINCT") != std::string::npos) {
        for (bool s : shown)
            if (!s) return std::nullopt;
    }
    if (const Clause* having = clause(ClauseKind::Having)) {
        // (ROUND(SUM(name), n) <> 0), in any number of parentheses.
        const Pieces* body = &having->body;
        // Each round steps into one pair of brackets, as long as the body is nothing but that
        // pair. It stops at the first body with other content or with none, and a subquery ends
        // the whole attempt.
        for (;;) {
            const Piece* only = nullptr;
            size_t significant = 0;
            for (const Piece& p : *body) {
                if (p.group >= 0 || !trimmed(p.text).empty()) {
                    only = &p;
                    ++significant;
                }
            }
            if (significant != 1 || only->group < 0) break;
            const Level& inner = m_levels[static_cast<size_t>(only->group)];
            if (inner.select || inner.clauses.size() != 1) return std::nullopt;
            body = &inner.clauses[0].body;
        }
        const Piece* round = nullptr;
        std::string before, after;
        for (const Piece& p : *body) {
            if (p.group >= 0) return std::nullopt;
            if (p.places > 0 && !round) {
                round = &p;
                continue;
            }
            (round ? after : before) += p.text;
        }
        if (!round || !normalized(before).empty() || normalized(after) != "<>0" || !takeSum(*round))
            return std::nullopt;
        g.nonZero = true;
    }
    return g;
}

std::string translateStatement(std::string_view sql, SqlEngine engine) {
    // On SQLite, SELECT TOP 5 [Mein Feld] & 'x' FROM t comes out as SELECT "Mein Feld" || 'x' FROM
    // t LIMIT 5.
    return StatementModel::parse(sql, engine).render();
}

}  // namespace velmora::host
