#pragma once
// The independent workbook readers, wired by the tests themselves: xlrd through
// xlrd_dump.py beside this file (values and formatting as line-per-cell JSON, or values as
// CSV), libfreexl through its C library (values), and gnumeric's ssconvert (values as CSV);
// for .xlsx workbooks openpyxl through openpyxl_dump.py and LibreOffice's headless conversion.
// Each reader call says in `failure` why it has no result, naming the reader; a test asserts
// `ok()` before it looks at the result. Only the JSON shapes xlrd_dump.py prints are
// understood: flat objects of scalars.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmora::testing {

struct CommandResult {
    int status = -1;  // exit status, -1 when the command did not exit normally
    std::string out;  // standard output
};

// Runs `command` with /bin/sh in the C locale; standard error goes to the test's own.
CommandResult runCommand(const std::string& command);
std::string shellQuote(const std::string& text);

using CsvRows = std::vector<std::vector<std::string>>;

// What one reader made of a workbook.
struct ReaderOutput {
    std::string failure;  // empty when the reader read the workbook; else the reader and why
    std::string out;      // what it printed: JSON or CSV
    bool ok() const { return failure.empty(); }
};

// xlrd with formatting information: the JSON document of xlrd_dump.py.
ReaderOutput readWithXlrd(const std::filesystem::path& workbook);
// xlrd: the first sheet's values as CSV.
ReaderOutput xlrdValues(const std::filesystem::path& workbook);
// gnumeric's ssconvert: the first sheet's values as CSV. It keeps its settings under a
// scratch home folder made inside `scratch`.
ReaderOutput gnumericValues(const std::filesystem::path& workbook,
                            const std::filesystem::path& scratch);
// gnumeric's ssconvert: the workbook as gnumeric's own XML document (page setup, names, panes).
ReaderOutput gnumericDocument(const std::filesystem::path& workbook,
                              const std::filesystem::path& scratch);

// openpyxl (an .xlsx): the first sheet as openpyxl_dump.py prints it: "sheets", "sheet" (name,
// rows, columns), "merged_ranges", "column_widths", "row_heights" on one line each, then "cells"
// with one cell object per line. With rowsOnly only the sheet lines (read-only mode).
ReaderOutput readWithOpenpyxl(const std::filesystem::path& workbook, bool rowsOnly = false);

// LibreOffice: the first sheet of each workbook as LibreOffice shows its values, as UTF-8 CSV,
// all converted in one headless run; its profile is kept inside `scratch`.
struct LibreOfficeOutput {
    std::string failure;                       // empty when every workbook was converted
    std::vector<std::string> csv;              // one per workbook, in order (libreOfficeCsv)
    std::vector<std::filesystem::path> files;  // the converted files, in order
    bool ok() const { return failure.empty(); }
};
LibreOfficeOutput libreOfficeCsv(const std::vector<std::filesystem::path>& workbooks,
                                 const std::filesystem::path& scratch);
// LibreOffice: each workbook printed to a PDF (its own print settings), in one headless run.
LibreOfficeOutput libreOfficePdf(const std::vector<std::filesystem::path>& workbooks,
                                 const std::filesystem::path& scratch);

// print_layout.py beside this file: a workbook's print settings as xlrd (.xls) or openpyxl
// (.xlsx) read them, or the words of each page of a .pdf as pdftotext places them, with those
// left of the page's first word `leftOf`; one flat JSON object a line (see the script).
ReaderOutput printLayout(const std::filesystem::path& file, const std::string& leftOf = "");

// libfreexl: the first sheet's values (whole numbers without a fraction, others in their
// shortest exact form, texts as UTF-8) and the number of shared strings it found.
struct FreexlOutput {
    std::string failure;  // empty when libfreexl read the workbook; else why
    unsigned stringCount = 0;
    CsvRows rows;
    bool ok() const { return failure.empty(); }
};
FreexlOutput readWithFreexl(const std::filesystem::path& workbook);

// One flat JSON object: key -> value as text (strings unescaped, numbers and literals as
// printed).
using JsonObject = std::map<std::string, std::string>;
// The flat objects of the one-line array that follows "key": (first sheet).
std::vector<JsonObject> objectsAfter(const std::string& output, const std::string& key);
// The cell objects of the first sheet.
std::vector<JsonObject> inspectCells(const std::string& output);
// The value of "key": "text" anywhere in the output (first match), unescaped.
std::string stringField(const std::string& output, const std::string& key);

// CSV rows; quoted fields with doubled quotes.
CsvRows parseCsv(const std::string& text);

}  // namespace velmora::testing
