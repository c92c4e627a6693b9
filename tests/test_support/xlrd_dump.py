"""Prints what xlrd reads from an .xls workbook, for the tests' checks.

  xlrd_dump.py WORKBOOK          one JSON document (below)
  xlrd_dump.py --csv WORKBOOK    the first sheet's values, one CSV line per row

The JSON document is written so that a line-oriented reader can pick it apart: each cell
object stands on a line of its own after the line that opens "cells", and each list of
merged ranges, column widths, row heights and cell formats is a one-line array of flat
objects. Keys:

  reader_messages   what xlrd reported while it read (a list of texts)
  sheets            per sheet: name, nrows, ncols, cells, merged_ranges, column_widths,
                    row_heights (rows with an explicit height only)
  cell_xfs          per cell format a cell uses: which attribute groups it marks as its own

Exit status 0 when the workbook was read, 3 when xlrd is missing, 4 when xlrd cannot read
the file. Messages go to standard error.
"""

import csv
import io
import json
import sys

try:
    import xlrd
except ImportError:
    sys.stderr.write("xlrd_dump.py: the Python module xlrd is missing "
                     "(Debian package python3-xlrd, for /usr/bin/python3)\n")
    sys.exit(3)

TYPES = {
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "boolean",
    xlrd.XL_CELL_ERROR: "error",
    xlrd.XL_CELL_BLANK: "blank",
}

ALIGNMENTS = ["general", "left", "center", "right", "fill", "justify",
              "center_across_selection", "distributed"]


def a1(row, col):
    name = ""
    col += 1
    while col > 0:
        col, digit = divmod(col - 1, 26)
        name = chr(65 + digit) + name
    return "%s%d" % (name, row + 1)


def plain(value):
    """Whole numbers without a fraction, so 4711.0 prints as 4711."""
    if isinstance(value, float) and value.is_integer() and abs(value) < 2 ** 53:
        return int(value)
    return value


def value_of(cell):
    if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
        return plain(cell.value)
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return bool(cell.value)
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return xlrd.error_text_from_code.get(cell.value, "#%d" % cell.value)
    if cell.ctype == xlrd.XL_CELL_BLANK:
        return ""
    return cell.value


def cell_object(book, row, col, cell):
    xf = book.xf_list[cell.xf_index]
    font = book.font_list[xf.font_index]
    number_format = book.format_map.get(xf.format_key)
    return {
        "row": row,
        "col": col,
        "ref": a1(row, col),
        "type": TYPES.get(cell.ctype, "other"),
        "value": value_of(cell),
        "xf": cell.xf_index,
        "font_name": font.name,
        "font_size_pt": font.height / 20.0,
        "bold": font.weight >= 700,  # what Excel shows is decided by the weight
        "font_weight": font.weight,
        "font_bold_flag_bit": bool(font.bold),
        "italic": bool(font.italic),
        "halign": ALIGNMENTS[xf.alignment.hor_align] if xf.alignment.hor_align < 8 else "other",
        "number_format": number_format.format_str if number_format else None,
    }


def format_object(book, index):
    xf = book.xf_list[index]
    return {
        "xf": index,
        "used_number_format": bool(xf._format_flag),
        "used_font": bool(xf._font_flag),
        "used_alignment": bool(xf._alignment_flag),
        "used_border": bool(xf._border_flag),
        "used_background": bool(xf._background_flag),
        "used_protection": bool(xf._protection_flag),
    }


def text(value):
    return json.dumps(value, ensure_ascii=False)


def write_json(book, messages, out):
    used_formats = set()
    out.write("{\n")
    out.write('"reader_messages": %s,\n' % text(messages))
    out.write('"sheets": [\n')
    for index in range(book.nsheets):
        sheet = book.sheet_by_index(index)
        out.write("{\n")
        out.write('"name": %s,\n' % text(sheet.name))
        out.write('"nrows": %d, "ncols": %d,\n' % (sheet.nrows, sheet.ncols))
        out.write('"cells": [\n')
        separator = ""
        for row in range(sheet.nrows):
            for col in range(sheet.row_len(row)):
                cell = sheet.cell(row, col)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                used_formats.add(cell.xf_index)
                out.write(separator + text(cell_object(book, row, col, cell)))
                separator = ",\n"
        out.write("\n],\n")
        merged = [{"first_row": r0, "last_row": r1 - 1, "first_col": c0, "last_col": c1 - 1,
                   "ref": a1(r0, c0) + ":" + a1(r1 - 1, c1 - 1)}
                  for r0, r1, c0, c1 in sheet.merged_cells]
        widths = [{"col": col, "width": info.width, "hidden": bool(info.hidden)}
                  for col, info in sorted(sheet.colinfo_map.items())]
        heights = [{"row": row, "height_twips": info.height}
                   for row, info in sorted(sheet.rowinfo_map.items()) if info.height_mismatch]
        out.write('"merged_ranges": %s,\n' % text(merged))
        out.write('"column_widths": %s,\n' % text(widths))
        out.write('"row_heights": %s\n' % text(heights))
        out.write("}%s\n" % ("," if index + 1 < book.nsheets else ""))
    out.write("],\n")
    out.write('"cell_xfs": %s\n' % text([format_object(book, i) for i in sorted(used_formats)]))
    out.write("}\n")


def csv_field(cell):
    value = value_of(cell)
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, float):
        return repr(value)
    return str(value)


def write_csv(book, out):
    sheet = book.sheet_by_index(0)
    writer = csv.writer(out, lineterminator="\n")
    for row in range(sheet.nrows):
        cells = sheet.row(row)
        writer.writerow([csv_field(cells[col]) if col < len(cells) else "" for col in range(sheet.ncols)])


def main(args):
    as_csv = "--csv" in args
    paths = [a for a in args if a != "--csv"]
    if len(paths) != 1:
        sys.stderr.write("usage: xlrd_dump.py [--csv] WORKBOOK\n")
        return 2
    log = io.StringIO()
    try:
        book = xlrd.open_workbook(paths[0], formatting_info=True, logfile=log, verbosity=0)
    except Exception as error:  # xlrd has many kinds of refusal
        sys.stderr.write("xlrd_dump.py: xlrd cannot read %s: %s\n" % (paths[0], error))
        return 4
    messages = [line for line in log.getvalue().splitlines() if line.strip()]
    out = io.TextIOWrapper(sys.stdout.buffer, encoding="utf-8", newline="\n")
    try:
        if as_csv:
            write_csv(book, out)
        else:
            write_json(book, messages, out)
    except (IndexError, KeyError) as error:
        sys.stderr.write("xlrd_dump.py: %s refers to a record it lacks: %r\n" % (paths[0], error))
        return 4
    out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
