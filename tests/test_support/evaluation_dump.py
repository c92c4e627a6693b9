#!/usr/bin/python3
"""Prints what openpyxl reads of a sales list .xlsx and its evaluation sheet, for the tests.

One flat JSON object a line, by "kind":
  sheets      names: the worksheets' names joined by ";"
  part        name, crc: each entry of the package and the CRC-32 of its bytes
  captions    texts: the list's captions (the row starting "PLZ" or "Kunde-Suchbegriff"), ";"
  line        the list's lines below them: key (column A), id (B, per order), amount ("Umsatz
              Netto"), classes (the class columns' amounts joined by ";")
  title       row, text: a text in column A of "Auswertung" without an amount beside it
  amount      row, label, amount, format: a row of "Auswertung" with an amount in column B
  chart       type ("col" or "bar"), title, values, categories (the series' ranges),
              label_axis, value_axis (the axes' titles), value_format, label_position (where
              the label axis puts its labels: "low", "nextTo", ...)
Exit status 3: openpyxl is missing; 4: the workbook cannot be read.
"""
import json
import sys
import zipfile

try:
    import openpyxl
except ImportError:
    sys.exit(3)


def text_of(title):
    if title is None or title.tx is None or title.tx.rich is None:
        return ""
    return "".join(r.t for p in title.tx.rich.p for r in (p.r or []))


def main(argv):
    try:
        book = openpyxl.load_workbook(argv[1])
    except Exception as error:  # the reader's own message, for the test's output
        print(error, file=sys.stderr)
        return 4
    out = lambda **fields: print(json.dumps(fields, ensure_ascii=False))
    out(kind="sheets", names=";".join(book.sheetnames))
    for entry in zipfile.ZipFile(argv[1]).infolist():
        out(kind="part", name=entry.filename, crc=entry.CRC)
    rows = list(book.worksheets[0].iter_rows(values_only=True))
    start = next(i for i, r in enumerate(rows) if r[0] in ("PLZ", "Kunde-Suchbegriff"))
    captions = [c for c in rows[start] if c is not None]
    out(kind="captions", texts=";".join(captions))
    keys = 4 if rows[start][0] == "Kunde-Suchbegriff" else 2
    for r in rows[start + 1:]:
        out(kind="line", key="" if r[0] is None else str(r[0]),
            id="" if keys == 2 or r[1] is None else str(r[1]), amount=r[keys - 1] or 0,
            classes=";".join(repr(v or 0) for v in r[keys:len(captions)]))
    if "Auswertung" not in book.sheetnames:
        return 0
    sheet = book["Auswertung"]
    for row in sheet.iter_rows(min_col=1, max_col=2):
        label, amount = row
        if isinstance(amount.value, (int, float)):
            out(kind="amount", row=label.row, label=str(label.value), amount=amount.value,
                format=amount.number_format)
        elif label.value is not None:
            out(kind="title", row=label.row, text=str(label.value))
    for chart in sheet._charts:
        for series in chart.series:
            cat = series.cat.strRef or series.cat.numRef
            out(kind="chart", type=chart.barDir, title=text_of(chart.title),
                values=series.val.numRef.f, categories=cat.f,
                label_axis=text_of(chart.x_axis.title), value_axis=text_of(chart.y_axis.title),
                value_format=chart.y_axis.numFmt.formatCode if chart.y_axis.numFmt else "",
                label_position=chart.x_axis.tickLblPos or "")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
