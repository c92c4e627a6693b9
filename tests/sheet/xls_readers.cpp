/*
 * Runs external commands through the shell and turns their printed output into values that tests
 * can compare. A caller builds a command line from a tool path and quoted arguments, runs it, and
 * passes the captured text to one of the extractors. The JSON side searches the text for a known
 * key and then parses just the flat objects or string found there, with a shared cursor that each
 * parser moves past what it has read. CSV text goes through a separate state machine that returns
 * rows of fields.
 */
#include "xls_readers.h"

#include <cstdio>
#include <sys/wait.h>

#include "sheet/utf.h"

namespace velmora::sheet::test {

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    // The readers print numbers in the C locale's form ("-1234.56"), also for a German user.
    const std::string inC = "LC_ALL=C.UTF-8 " + command;
    // The pipe carries standard output alone; the command's standard error is not captured in the
    // result.
    std::FILE* pipe = ::popen(inC.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    // Reading to end of file comes first, so the command can finish writing before the pipe closes
    // and its status is collected.
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit code and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // A single quote cannot be escaped inside single quotes, so the quoting closes, adds
            // an escaped quote and reopens: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string toolPath(const std::string& name) {
    return std::string(VELMORA_SHARED_DIR) + "/tools/" + name;
}

namespace {

// Parses a JSON string starting at text[pos] == '"'; pos ends after the closing quote.
std::string parseString(const std::string& text, size_t& pos) {
    std::string out;
    ++pos;
    while (pos < text.size() && text[pos] != '"') {
        char c = text[pos++];
        if (c != '\\') {
            out += c;
            continue;
        }
        const char e = text[pos++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
            char32_t cp = static_cast<char32_t>(std::stoul(text.substr(pos, 4), nullptr, 16));
            pos += 4;
            if (cp >= 0xD800 && cp < 0xDC00 && text.compare(pos, 2, "\\u") == 0) {
                const auto low = static_cast<char32_t>(std::stoul(text.substr(pos + 2, 4), nullptr, 16));
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                pos += 6;
            }
            appendUtf8(out, cp);
            break;
        }
        default: out += e; break;
        }
    }
    ++pos;
    return out;
}

// Parses a flat object starting at text[pos] == '{'.
JsonObject parseObject(const std::string& text, size_t& pos) {
    JsonObject object;
    ++pos;
    while (pos < text.size() && text[pos] != '}') {
        // Skips the commas, spaces and line breaks between members.
        if (text[pos] != '"') {
            ++pos;
            continue;
        }
        const std::string key = parseString(text, pos);
        while (pos < text.size() && (text[pos] == ':' || text[pos] == ' ')) ++pos;
        if (text[pos] == '"') {
            object[key] = parseString(text, pos);
        } else {
            // Numbers, true and null are kept as their raw text, up to the next comma or brace, so
            // a nested array or object would be cut apart here.
            const size_t end = text.find_first_of(",}", pos);
            object[key] = text.substr(pos, end - pos);
            pos = end;
        }
    }
    ++pos;
    return object;
}

}  // namespace

std::vector<JsonObject> objectsAfter(const std::string& output, const std::string& key) {
    std::vector<JsonObject> objects;
    const size_t at = output.find("\"" + key + "\":");
    if (at == std::string::npos) return objects;
    size_t pos = output.find('[', at);
    const size_t end = output.find(']', pos);
    while (true) {
        pos = output.find('{', pos);
        if (pos == std::string::npos || pos > end) break;
        // The parser leaves pos after the closing brace, where the next search resumes.
        objects.push_back(parseObject(output, pos));
    }
    return objects;
}

std::vector<JsonObject> inspectCells(const std::string& output) {
    std::vector<JsonObject> cells;
    size_t pos = output.find("\"cells\": [");
    while (pos != std::string::npos) {
        pos = output.find('\n', pos);
        if (pos == std::string::npos) break;
        ++pos;
        const size_t first = output.find_first_not_of(' ', pos);
        if (first == std::string::npos || output[first] != '{') break;
        // Parsing moves a copy, so pos stays at the line's start and the next newline search leads
        // to the following line. This relies on one object per line.
        size_t p = first;
        cells.push_back(parseObject(output, p));
    }
    return cells;
}

std::string stringField(const std::string& output, const std::string& key) {
    size_t pos = output.find("\"" + key + "\": \"");
    if (pos == std::string::npos) return {};
    // Lands on the value's opening quote, where parseString must start: for key "name", 4 + 4
    // skips the eight characters of "name": and the space.
    pos += key.size() + 4;
    return parseString(output, pos);
}

std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // Tells whether a row has begun since the last line break, so "a,b" and "a,b\n" both give one
    // row.
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n' || c == '\r') {
            // Takes CRLF as one line break, which would otherwise add an extra row.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            any = false;
        } else {
            field += c;
        }
    }
    if (any) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace velmora::sheet::test
