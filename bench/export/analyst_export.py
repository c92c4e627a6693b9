#!/usr/bin/python3
"""The sales list as an analyst writes it with pandas and xlwt, for the export benchmark.

Reads the sales view of one company from the demo database (SQLite, or PostgreSQL through
psycopg2), sums and pivots it with pandas into the list by postal code (one line per postal
code) or per order (one line per customer and order), with one column per product class, and
writes it with xlwt as an .xls workbook: headline, captions, the lines. Criteria: all customer
groups, the whole period, all postal codes and classes. Sums are rounded to four places; lines and
classes whose rounded sum is 0 are left out, as the export leaves them out.

An .xls sheet ends at 65,536 rows: a longer list goes on in further sheets ("Umsatzliste 2", ...),
each with the headline and captions again.

    analyst_export.py --db sqlite:PATH|POSTGRES-DSN --form plz|order --out FILE.xls [--company N]

Prints "seconds=S lines=N": the time from connecting to the saved workbook (the imports of
pandas and xlwt come before and are not counted) and the lines written.
"""

import argparse
import sqlite3
import sys
import time
import warnings

import pandas as pd
import xlwt

SHEET_ROWS = 65536
KEYS = {
    "plz": ["AdrePlz"],
    "order": ["AdrePlz", "AdreSearchField", "SuPrAddrId", "SuPrProcessId"],
}
CAPTIONS = {
    "plz": ["PLZ", "Umsatz Netto"],
    "order": ["Kunde-Suchbegriff", "Kunden-ID", "Auftagsnr.", "Umsatz Netto"],
}
HEADLINES = {
    "plz": "Umsatzliste (gruppiert nach PLZ; alle Kundengruppen; alle Umsätze; alle PLZ)",
    "order": "Umsatzliste (detaillliert; alle Kundengruppen; alle Umsätze; alle PLZ)",
}


def connect(location):
    if location.startswith("sqlite:"):
        return sqlite3.connect("file:" + location[len("sqlite:"):] + "?mode=ro", uri=True)
    import psycopg2

    # pandas reads through any DB-API connection; its advice to use SQLAlchemy is not needed here.
    warnings.filterwarnings("ignore", message="pandas only supports SQLAlchemy")
    return psycopg2.connect(location)


def read(con, sql, columns):
    # PostgreSQL hands back lower-case names and NUMERIC as Decimal: names set, amounts as float.
    frame = pd.read_sql_query(sql, con)
    frame.columns = columns
    return frame


def sales_list(con, form, company):
    columns = KEYS[form] + ["PrAmProductClass", "PrAmPriceEuro"]
    sales = read(con, "SELECT " + ", ".join(columns) + " FROM Q9000_SalesStatistic WHERE PrAmCompanyId = %d"
                 % company, columns)
    sales["PrAmPriceEuro"] = sales["PrAmPriceEuro"].astype(float)
    sales["AdrePlz"] = sales["AdrePlz"].fillna("")
    keys = KEYS[form]

    net = sales.groupby(keys)["PrAmPriceEuro"].sum().round(4)
    net = net[net != 0]
    by_class = sales.groupby(keys + ["PrAmProductClass"])["PrAmPriceEuro"].sum().round(4)
    by_class = by_class[by_class != 0]
    totals = sales.groupby("PrAmProductClass")["PrAmPriceEuro"].sum().round(4)
    classes = sorted(totals[totals != 0].index)

    table = by_class.unstack("PrAmProductClass", fill_value=0.0)
    table = table.reindex(index=net.index, columns=classes, fill_value=0.0)
    table.insert(0, "Umsatz Netto", net)
    table = table.reset_index()
    if form == "order":
        table = table.sort_values(["AdrePlz", "SuPrProcessId"], kind="stable")
    return table, classes


def class_captions(con, company, classes):
    names = read(con, "SELECT PrKlProduktClass, PrKlDescription FROM ProduktKlassen WHERE PrKlCompId = %d" % company,
                 ["PrKlProduktClass", "PrKlDescription"])
    caption = dict(zip(names["PrKlProduktClass"], names["PrKlDescription"].fillna("")))
    return [caption.get(c, "") for c in classes]


def write_workbook(path, form, table, captions):
    head = xlwt.easyxf("font: name Arial, height 240, bold on, italic on")
    caption_style = xlwt.easyxf("font: name Arial, height 200, bold on; align: horiz right")
    text = xlwt.easyxf("font: name Arial, height 200; align: horiz right")
    number = xlwt.easyxf("font: name Arial, height 200", num_format_str="0")
    money = xlwt.easyxf("font: name Arial, height 200", num_format_str='#,##0.00 "€"')

    first_amount = 1 if form == "plz" else 3
    # Per order the postal code only sorts the lines; the list starts with the search term.
    shown = list(table.columns)[1:] if form == "order" else list(table.columns)
    columns = [table[c].tolist() for c in shown]
    styles = [text] + [number] * (first_amount - 1) + [money] * (len(columns) - first_amount)
    workbook = xlwt.Workbook(encoding="utf-8")
    sheet = None
    row = SHEET_ROWS
    count = 0
    for values in zip(*columns):
        if row == SHEET_ROWS:
            count += 1
            sheet = workbook.add_sheet("Umsatzliste" if count == 1 else "Umsatzliste %d" % count)
            sheet.write_merge(0, 0, 0, len(captions) - 1, HEADLINES[form], head)
            for c, title in enumerate(captions):
                sheet.write(1, c, title, caption_style)
                sheet.col(c).width = 256 * max(12, len(title) + 2)
            row = 2
        for c, value in enumerate(values):
            if c >= first_amount:
                value = round(value, 2)
            sheet.write(row, c, value, styles[c])
        row += 1
    workbook.save(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--db", required=True)
    parser.add_argument("--form", choices=("plz", "order"), required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--company", type=int, default=1)
    args = parser.parse_args()

    start = time.perf_counter()
    con = connect(args.db)
    table, classes = sales_list(con, args.form, args.company)
    captions = CAPTIONS[args.form] + class_captions(con, args.company, classes)
    con.close()
    write_workbook(args.out, args.form, table, captions)
    print("seconds=%.3f lines=%d" % (time.perf_counter() - start, len(table)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
