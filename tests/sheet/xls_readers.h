#pragma once
// Runs the independent workbook readers on a file and parses what they print: xls-inspect
// (xlrd) as its line-per-cell JSON, xls-freexl-dump (libfreexl) and ssconvert (gnumeric) as
// CSV. Only the JSON shapes that xls-inspect prints are understood: flat objects of scalars.

#include <map>
#include <string>
#include <vector>

namespace velmora::sheet::test {

struct CommandResult {
    int status = -1;  // exit status, -1 when the command did not exit normally
    std::string out;  // standard output
};

CommandResult runCommand(const std::string& command);
std::string shellQuote(const std::string& text);
std::string toolPath(const std::string& name);  // VELMORA_SHARED_DIR/tools/name

// One flat JSON object: key -> value as text (strings unescaped, numbers and literals as
// printed).
using JsonObject = std::map<std::string, std::string>;
// All flat objects on one line of xls-inspect's output that follows "key":.
std::vector<JsonObject> objectsAfter(const std::string& output, const std::string& key);
// The cell objects of the first sheet.
std::vector<JsonObject> inspectCells(const std::string& output);
// The value of "key": "text" anywhere in the output (first match), unescaped.
std::string stringField(const std::string& output, const std::string& key);

// CSV rows; quoted fields with doubled quotes.
std::vector<std::vector<std::string>> parseCsv(const std::string& text);

}  // namespace velmora::sheet::test
