#include "host/db/dialect_translator.h"

#include <optional>
#include <vector>

#include "host/db/sql_tokenizer.h"

namespace velmora::host {
namespace {

using Tokens = std::vector<SqlToken>;

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
}

bool isWord(const SqlToken& t, std::string_view upperWord) {
    return t.kind == SqlTokenKind::Word && upper(t.text) == upperWord;
}

std::string quoteString(std::string_view v) {
    std::string out = "'";
    for (char c : v) { out += c; if (c == '\'') out += '\''; }
    return out + "'";
}

std::string trimmed(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string normalized(const std::string& s) {
    std::string out;
    for (char c : upper(s)) if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

class Translator {
public:
    Translator(const Tokens& tokens, SqlEngine engine) : m_t(tokens), m_engine(engine), m_match(tokens.size(), 0) {
        std::vector<size_t> open;
        for (size_t i = 0; i < m_t.size(); ++i) {
            if (m_t[i].kind != SqlTokenKind::Symbol) continue;
            if (m_t[i].text == "(") open.push_back(i);
            else if (m_t[i].text == ")") {
                if (open.empty()) throwDialectFailure("schließende Klammer ohne öffnende (an Stelle " + std::to_string(m_t[i].offset + 1) + ")");
                m_match[open.back()] = i;
                open.pop_back();
            }
        }
        if (!open.empty()) throwDialectFailure("öffnende Klammer ohne schließende (an Stelle " + std::to_string(m_t[open.back()].offset + 1) + ")");
    }

    TranslatedStatement run() {
        size_t end = m_t.size();
        // One ";" may close the statement; anything after it would be a second statement.
        size_t last = lastSignificant(0, end);
        if (last != end && m_t[last].kind == SqlTokenKind::Symbol && m_t[last].text == ";") end = last;
        size_t first = nextSignificant(0, end);
        if (first == end || !isWord(m_t[first], "SELECT")) throwDialectFailure("nur SELECT-Anweisungen werden gelesen");
        TranslatedStatement result;
        result.sql = trimmed(level(0, end, true, &result));
        return result;
    }

private:
    size_t nextSignificant(size_t i, size_t end) const {
        while (i < end && m_t[i].kind == SqlTokenKind::Space) ++i;
        return i;
    }
    size_t lastSignificant(size_t b, size_t end) const {
        for (size_t i = end; i > b; --i) if (m_t[i - 1].kind != SqlTokenKind::Space) return i - 1;
        return end;
    }

    // True when token i ends the operand of a LIKE: LIKE or NOT LIKE follows it.
    bool likeOperandEndsAt(size_t i, size_t end) const {
        if (m_t[i].kind == SqlTokenKind::Space) return false;
        size_t j = nextSignificant(i + 1, end);
        if (j < end && isWord(m_t[j], "LIKE")) return !isWord(m_t[i], "NOT");
        if (j < end && isWord(m_t[j], "NOT")) j = nextSignificant(j + 1, end);
        return j < end && isWord(m_t[j], "LIKE");
    }

    std::string identifier(const std::string& name) const {
        bool simple = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
        for (char c : name) {
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            simple = simple && ok;
        }
        if (simple) return name;
        // Unquoted names fold to lower case in PostgreSQL; a quoted one keeps that convention.
        std::string n = name;
        if (m_engine == SqlEngine::Postgres) for (char& c : n) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        std::string out = "\"";
        for (char c : n) { out += c; if (c == '"') out += '"'; }
        return out + "\"";
    }

    std::string likePattern(const SqlToken& t) const {
        std::string p;
        const std::string& v = t.value;
        for (size_t i = 0; i < v.size(); ++i) {
            char c = v[i];
            if (c == '*') p += '%';
            else if (c == '?') p += '_';
            else if (c == '%' || c == '_' || c == '\\') { p += '\\'; p += c; }
            else if (c == '#') throwDialectFailure("das Muster " + t.text + " enthält den Ziffern-Platzhalter #, den die Datenbank nicht kennt");
            else if (c == '[') {
                // [x] with one character stands for that character itself.
                size_t close = v.find(']', i + 1);
                std::string inner = close == std::string::npos ? std::string() : v.substr(i + 1, close - i - 1);
                bool single = inner.size() == 1 || (!inner.empty() && (static_cast<unsigned char>(inner[0]) >= 0xC0) &&
                                                    inner.size() <= 4 && inner.find_first_of("-!") == std::string::npos);
                if (!single || inner == "!" || inner == "-")
                    throwDialectFailure("das Muster " + t.text + " enthält eine Zeichenklasse, die nicht übersetzt wird");
                if (inner == "%" || inner == "_" || inner == "\\") p += '\\';
                p += inner;
                i = close;
            } else p += c;
        }
        return p;
    }

    std::string orderItem(const std::string& item) const {
        std::string t = trimmed(item);
        if (m_engine != SqlEngine::Postgres || t.empty()) return t;
        std::string n = normalized(t);
        if (n.find("NULLS") != std::string::npos) return t;
        bool desc = n.size() >= 4 && n.compare(n.size() - 4, 4, "DESC") == 0;
        return t + (desc ? " NULLS LAST" : " NULLS FIRST");
    }

    // Translates tokens [b, end): one query level (the whole statement or the inside of a pair of
    // parentheses). `top` marks the outermost statement, whose grouped rows get their order.
    std::string level(size_t b, size_t end, bool top, TranslatedStatement* parts = nullptr) {
        enum class Clause { Other, GroupBy, OrderBy };
        Clause clause = Clause::Other;
        std::string out, cur;
        std::vector<std::string> groupKeys, orderItems;
        std::string topCount;
        bool hasOrder = false;
        size_t orderStart = 0;  // where "ORDER BY" begins in `out`
        size_t groupStart = 0;  // where "GROUP BY" begins
        size_t whereAt = std::string::npos;  // where the condition after WHERE begins
        int groupings = 0;
        bool clauseAfterOrder = false;  // HAVING or GROUP BY after the ORDER BY: no parts
        size_t firstSig = nextSignificant(b, end);
        auto emit = [&](const std::string& text) {
            if (clause == Clause::OrderBy) cur += text;
            else { out += text; if (clause == Clause::GroupBy) cur += text; }
        };
        auto closeGroupKey = [&] {
            if (clause == Clause::GroupBy && !trimmed(cur).empty()) groupKeys.push_back(trimmed(cur));
            cur.clear();
        };
        for (size_t i = b; i < end; ++i) {
            const SqlToken& t = m_t[i];
            switch (t.kind) {
            case SqlTokenKind::Space: emit(t.text); break;
            case SqlTokenKind::Number: emit(t.text); break;
            case SqlTokenKind::String: emit(quoteString(t.value)); break;
            case SqlTokenKind::BracketName: emit(identifier(t.value)); break;
            case SqlTokenKind::Date:
                emit(m_engine == SqlEngine::Postgres ? "DATE '" + t.value + "'" : "'" + t.value + "'");
                break;
            case SqlTokenKind::Symbol:
                if (t.text == "(") {
                    size_t close = m_match[i];
                    std::string inner = "(";
                    inner += level(i + 1, close, false);
                    inner += ')';
                    emit(inner);
                    i = close;
                } else if (t.text == ";") {
                    throwDialectFailure("mehr als eine Anweisung");
                } else if (t.text == "," && (clause == Clause::GroupBy || clause == Clause::OrderBy)) {
                    if (clause == Clause::OrderBy) { orderItems.push_back(cur); cur.clear(); }
                    else { closeGroupKey(); out += t.text; }
                } else if (t.text == "&") {
                    emit("||");
                } else {
                    // "--" and "/*" open comments in the engines; keep the characters apart.
                    bool glue = i > b && m_t[i - 1].kind == SqlTokenKind::Symbol &&
                                ((t.text == "-" && m_t[i - 1].text == "-") || (t.text == "*" && m_t[i - 1].text == "/"));
                    emit(glue ? " " + t.text : t.text);
                }
                break;
            case SqlTokenKind::Word: {
                std::string w = upper(t.text);
                size_t n = nextSignificant(i + 1, end);
                if (w == "SELECT" && i == firstSig) {
                    emit(t.text);
                    size_t j = n;
                    std::string between;
                    for (size_t k = i + 1; k < j; ++k) between += m_t[k].text;
                    if (j < end && (isWord(m_t[j], "DISTINCTROW")))
                        throwDialectFailure("DISTINCTROW wird nicht unterstützt");
                    if (j < end && (isWord(m_t[j], "DISTINCT") || isWord(m_t[j], "ALL"))) {
                        emit(between + m_t[j].text);
                        between.clear();
                        for (size_t k = j + 1; k < nextSignificant(j + 1, end); ++k) between += m_t[k].text;
                        j = nextSignificant(j + 1, end);
                    }
                    if (j < end && isWord(m_t[j], "TOP")) {
                        size_t num = nextSignificant(j + 1, end);
                        if (num >= end || m_t[num].kind != SqlTokenKind::Number || m_t[num].text.find_first_not_of("0123456789") != std::string::npos)
                            throwDialectFailure("TOP braucht eine ganze Zahl");
                        size_t after = nextSignificant(num + 1, end);
                        if (after < end && isWord(m_t[after], "PERCENT")) throwDialectFailure("TOP n PERCENT wird nicht unterstützt");
                        topCount = m_t[num].text;
                        emit(between);
                        i = after - 1;  // the blanks after the number are dropped with it
                    } else {
                        i = j - 1;
                        emit(between);
                        i = j - 1;
                    }
                } else if (w == "UNION") {
                    throwDialectFailure("UNION wird nicht unterstützt");
                } else if ((w == "GROUP" || w == "ORDER") && n < end && isWord(m_t[n], "BY")) {
                    closeGroupKey();
                    if (clause == Clause::OrderBy) throwDialectFailure(w + " BY nach ORDER BY");
                    std::string text = t.text;
                    for (size_t k = i + 1; k <= n; ++k) text += m_t[k].text;
                    if (w == "ORDER") {
                        orderStart = out.size();
                    } else {
                        groupStart = out.size();
                        ++groupings;
                        clauseAfterOrder = clauseAfterOrder || hasOrder;
                    }
                    out += text;
                    i = n;
                    if (w == "GROUP") clause = Clause::GroupBy;
                    else { clause = Clause::OrderBy; hasOrder = true; }
                } else if (w == "WHERE" && clause == Clause::Other && whereAt == std::string::npos) {
                    emit(t.text);
                    whereAt = out.size();
                } else if (w == "HAVING") {
                    clauseAfterOrder = clauseAfterOrder || hasOrder;
                    closeGroupKey();
                    clause = Clause::Other;
                    out += t.text;
                } else if (w == "LIKE") {
                    if (n >= end || m_t[n].kind != SqlTokenKind::String)
                        throwDialectFailure("LIKE braucht ein Muster in Hochkommas");
                    std::string op = m_engine == SqlEngine::Postgres ? "ILIKE" : "LIKE";
                    std::string between;
                    for (size_t k = i + 1; k < n; ++k) between += m_t[k].text;
                    // The pattern's explicit ICU collation gives ILIKE the case folding of all letters,
                    // also where the column has the byte-wise collation "C".
                    std::string collate = m_engine == SqlEngine::Postgres ? " COLLATE \"und-x-icu\"" : "";
                    emit(op + between + quoteString(likePattern(m_t[n])) + collate + " ESCAPE '\\'");
                    i = n;
                } else {
                    emit(t.text);
                }
                break;
            }
            }
            // PostgreSQL has LIKE for texts only; SQLite compares the text of any value.
            if (m_engine == SqlEngine::Postgres && likeOperandEndsAt(i, end)) emit("::text");
        }
        if (clause == Clause::OrderBy) { orderItems.push_back(cur); cur.clear(); }
        else closeGroupKey();

        std::string result = trimmed(out);
        std::vector<std::string> items;
        for (const auto& item : orderItems) items.push_back(orderItem(item));
        if (top && !groupKeys.empty()) {
            // Grouped rows come in the order of their group keys; an explicit order is completed
            // with the remaining keys, so that ties come in the same order on every engine.
            std::vector<std::string> have;
            for (const auto& item : items) have.push_back(normalized(item));
            for (const auto& key : groupKeys) {
                std::string k = orderItem(key);
                bool present = false;
                for (const auto& h : have) present = present || h == normalized(k) || h == normalized(key);
                if (!present) { items.push_back(k); have.push_back(normalized(k)); }
            }
        }
        if (!items.empty()) {
            if (!hasOrder) result += " ORDER BY ";
            else result += " ";
            for (size_t k = 0; k < items.size(); ++k) result += (k ? ", " : "") + items[k];
        }
        const bool plainClauses = groupings == 1 && !clauseAfterOrder && (whereAt == std::string::npos || whereAt <= groupStart);
        if (parts && top && plainClauses && !groupKeys.empty() && topCount.empty() && !items.empty()) {
            std::vector<TranslatedStatement::OrderKey> keys;
            for (const auto& item : items) {
                auto key = plainOrderKey(item);
                if (!key) { keys.clear(); break; }
                keys.push_back(*key);
            }
            if (!keys.empty()) {
                parts->unordered = trimmed(hasOrder ? out.substr(0, orderStart) : out);
                parts->order = std::move(keys);
                parts->groupKeys = groupKeys;
                const std::string grouping = trimmed((hasOrder ? out.substr(0, orderStart) : out).substr(groupStart));
                const std::string head = out.substr(0, groupStart);
                parts->restrictTo = [head, grouping, whereAt](const std::string& condition) {
                    if (whereAt == std::string::npos || whereAt > head.size())
                        return trimmed(head) + " WHERE (" + condition + ") " + grouping;
                    return trimmed(head.substr(0, whereAt)) + " (" + trimmed(head.substr(whereAt)) + ") AND (" + condition + ") " + grouping;
                };
            }
        }
        if (!topCount.empty()) result += " LIMIT " + topCount;
        return result;
    }

    // "Name", "\"Name\"", each optionally followed by ASC or DESC; anything else (expressions,
    // qualified names, positions, NULLS FIRST) is no plain key.
    static std::optional<TranslatedStatement::OrderKey> plainOrderKey(const std::string& item) {
        std::string t = trimmed(item);
        TranslatedStatement::OrderKey key;
        size_t i = 0;
        if (!t.empty() && t[0] == '"') {
            for (i = 1; i < t.size(); ++i) {
                if (t[i] != '"') { key.name += t[i]; continue; }
                if (i + 1 < t.size() && t[i + 1] == '"') { key.name += '"'; ++i; continue; }
                break;
            }
            if (i >= t.size()) return std::nullopt;
            ++i;
        } else {
            while (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z') ||
                                    (t[i] >= '0' && t[i] <= '9') || t[i] == '_')) key.name += t[i++];
            if (key.name.empty() || (key.name[0] >= '0' && key.name[0] <= '9')) return std::nullopt;
        }
        if (key.name.empty()) return std::nullopt;
        std::string rest = normalized(t.substr(i));
        if (rest == "DESC") key.descending = true;
        else if (!rest.empty() && rest != "ASC") return std::nullopt;
        if (!rest.empty() && (i >= t.size() || (t[i] != ' ' && t[i] != '\t' && t[i] != '\r' && t[i] != '\n')))
            return std::nullopt;
        return key;
    }

    const Tokens& m_t;
    SqlEngine m_engine;
    std::vector<size_t> m_match;
};

}  // namespace

std::string translateStatement(std::string_view sql, SqlEngine engine) {
    return translateStatementParts(sql, engine).sql;
}

TranslatedStatement translateStatementParts(std::string_view sql, SqlEngine engine) {
    Tokens tokens = tokenizeSql(sql);
    return Translator(tokens, engine).run();
}

}  // namespace velmora::host
