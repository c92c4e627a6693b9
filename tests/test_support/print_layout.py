#!/usr/bin/python3
"""Prints how a workbook is set up for printing, or what a printed PDF shows, for the tests.

  print_layout.py WORKBOOK     one JSON object: the first sheet's print settings
  print_layout.py --pdf PDF [WORD]
                               one JSON object a page: what pdftotext finds on it

Workbook (.xls read by xlrd, .xlsx by openpyxl):
  title_areas   the areas of the name Print_Titles, each "first row:last row:first column:last
                column", 0-based and inclusive, joined by ";"
  .xlsx only:   orientation, paper (9 = A4), fit_to_page, fit_width, fit_height, footer (the
                footer's code as stored)
PDF page:
  page, pages, median_height (of the words' boxes, in points), text (the words in reading
  order, joined by blanks), left (likewise the words that end left of where the page's first
  WORD begins: a list's first column, left of a caption)

Exit status 0 when read, 3 when a reader is missing, 4 when the file cannot be read.
"""
import json
import re
import statistics
import subprocess
import sys


def joined(areas):
    return ";".join(":".join(str(v) for v in area) for area in areas)


def xls_layout(path):
    import xlrd
    book = xlrd.open_workbook(path)
    areas = []
    for name in book.name_obj_list:
        if name.builtin and name.name == "Print_Titles" and name.result is not None:
            for ref in name.result.value:
                _, _, row_lo, row_hi, col_lo, col_hi = ref.coords
                areas.append([row_lo, row_hi - 1, col_lo, col_hi - 1])
    return {"title_areas": joined(areas)}


def xlsx_layout(path):
    import openpyxl
    from openpyxl.utils.cell import column_index_from_string
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    areas = []
    if sheet.print_title_cols:
        first, last = sheet.print_title_cols.replace("$", "").split(":")
        areas.append([0, 1048575, column_index_from_string(first) - 1,
                      column_index_from_string(last) - 1])
    if sheet.print_title_rows:
        first, last = sheet.print_title_rows.replace("$", "").split(":")
        areas.append([int(first) - 1, int(last) - 1, 0, 16383])
    setup = sheet.page_setup
    fit = sheet.sheet_properties.pageSetUpPr
    footer = sheet.oddFooter
    return {
        "title_areas": joined(areas),
        "orientation": setup.orientation,
        "paper": int(setup.paperSize) if setup.paperSize is not None else None,
        "fit_to_page": bool(fit.fitToPage) if fit is not None else False,
        # 1 when not stored, as the format has it
        "fit_width": 1 if setup.fitToWidth is None else int(setup.fitToWidth),
        "fit_height": 1 if setup.fitToHeight is None else int(setup.fitToHeight),
        "footer": "&C" + footer.center.text if footer.center.text else "",
    }


WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">'
                  r'([^<]*)</word>')


def pdf_pages(path, left_of):
    try:
        out = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True,
                             check=True).stdout
    except FileNotFoundError:
        sys.exit(3)
    pages = out.split("<page ")[1:]
    result = []
    for number, page in enumerate(pages, start=1):
        words = [(float(x0), float(y0), float(x1), float(y1), text)
                 for x0, y0, x1, y1, text in WORD.findall(page)]
        bound = min((w[0] for w in words if w[4] == left_of), default=0.0)
        result.append({
            "page": number,
            "pages": len(pages),
            "median_height": statistics.median(w[3] - w[1] for w in words) if words else 0,
            "text": " ".join(w[4] for w in words),
            "left": " ".join(w[4] for w in words if w[2] < bound),
        })
    return result


def main(argv):
    pdf = "--pdf" in argv
    args = [a for a in argv[1:] if not a.startswith("--")]
    path = args[0]
    try:
        if pdf:
            for page in pdf_pages(path, args[1] if len(args) > 1 else ""):
                print(json.dumps(page, ensure_ascii=False))
            return 0
        layout = xlsx_layout(path) if path.endswith(".xlsx") else xls_layout(path)
    except ImportError:
        return 3
    except Exception as error:  # the reader's own message, for the test's output
        print(error, file=sys.stderr)
        return 4
    print(json.dumps(layout, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
