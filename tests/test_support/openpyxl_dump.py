#!/usr/bin/python3
"""Prints what openpyxl reads from the first worksheet of an .xlsx workbook.

Output, one item per line: "sheets" (their number), "sheet" (name, rows, columns), "merged_ranges", "column_widths"
and "row_heights" as one line each, then "cells": one cell object per line. Cells are those
with a value or a style of their own; types are "text", "number" and "blank". With --rows only
the sheet lines are printed (read-only mode, for large workbooks). Exit status 3: openpyxl is
missing; 4: the workbook cannot be read.
"""
import json
import sys

try:
    import openpyxl
    from openpyxl.utils import get_column_letter
except ImportError:
    sys.exit(3)


def main(argv):
    rows_only = "--rows" in argv
    path = [a for a in argv[1:] if not a.startswith("--")][0]
    try:
        book = openpyxl.load_workbook(path, read_only=rows_only)
    except Exception as error:  # the reader's own message, for the test's output
        print(error, file=sys.stderr)
        return 4
    sheet = book.worksheets[0]
    dump = lambda value: json.dumps(value, ensure_ascii=False)
    print('"sheets": %d' % len(book.worksheets))
    print('"sheet": ' + dump({"name": sheet.title, "max_row": sheet.max_row, "max_column": sheet.max_column}))
    if rows_only:
        return 0
    merged = [{"ref": str(r)} for r in sheet.merged_cells.ranges]
    print('"merged_ranges": ' + dump(merged))
    widths = []
    for letter, dim in sorted(sheet.column_dimensions.items(), key=lambda kv: kv[1].min or 0):
        if dim.customWidth and dim.width is not None:
            for col in range(dim.min, dim.max + 1):
                widths.append({"col": col - 1, "width": dim.width})
    print('"column_widths": ' + dump(widths))
    heights = [{"row": r - 1, "height": d.height} for r, d in sorted(sheet.row_dimensions.items())
               if d.height is not None and d.customHeight]
    print('"row_heights": ' + dump(heights))
    print('"cells": [')
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            if cell.value is None:
                kind, value = "blank", ""
            elif isinstance(cell.value, str):
                kind, value = "text", cell.value
            else:
                kind, value = "number", cell.value
            print("  " + dump({
                "ref": "%s%d" % (get_column_letter(cell.column), cell.row),
                "row": cell.row - 1, "col": cell.column - 1, "type": kind, "value": value,
                "font_name": cell.font.name, "font_size_pt": cell.font.sz,
                "bold": bool(cell.font.b), "italic": bool(cell.font.i),
                "halign": cell.alignment.horizontal or "general",
                "number_format": cell.number_format,
            }))
    print("]")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
