#!/usr/bin/python3
"""Writes the benchmark corpus and the list of cells every tool must find.

Corpus A (OUT/a/): 200 office-style workbooks, half .xls (written by xlwt,
BIFF8) and half .xlsx (written by openpyxl), three sheets of 200 rows x 10
columns each: Japanese and ASCII text, numbers and dates.  Corpus B (OUT/b/):
one .xlsx with one sheet of 200,000 rows x 20 columns, written by openpyxl in
write-only mode so that the generator itself stays small in memory.  Corpus
B4 (OUT/b4/): four times corpus B, as four such sheets in one .xlsx (one
sheet of 800,000 rows would be 1.25 GB of XML, past the bound the reader
sets on one archive member).  Corpus C
(OUT/c/): 5,000 tiny workbooks, half .xls and half .xlsx, one sheet of 10 rows
x 5 columns, where the cost per file is all there is.  Corpus D (OUT/d/):
1,000 workbooks of corpus A's shape.  Corpus H (OUT/h/): one .xlsx of 100,000
rows x 10 columns in which every cell below the header holds the keyword, so
1,000,000 hits are found and printed.  Corpus S (OUT/s/, only when LibreOffice
is installed): corpus B saved again by LibreOffice, which writes a shared-string
table as Excel does (470 MB of it) and a sheet of indices into it.

About 1% of the text cells hold KEYWORD somewhere inside a longer text, and
exactly once.  No other cell holds it in any spelling: the keyword is kanji
only, so folding of case or of full-/half-width forms cannot create it, and
the character 東 appears nowhere else.  That lets a peer that only greps
converted text count occurrences and still count cells.

OUT/expected_hits.tsv lists every keyword cell: path relative to OUT, sheet
name, column and row (1-based, decimal).

Everything is drawn from random.Random seeded per workbook, so the contents
do not depend on how many processes write them.
"""
import argparse
import datetime
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile

KEYWORD = "東京都"
KEYWORD_RATE = 0.01
SEED = 20240601

BOOKS_A = 200
SHEETS_A = 3
ROWS_A = 200          # including the header row
ROWS_B = 200_000      # including the header row
BOOKS_C = 5000
ROWS_C = 10
BOOKS_D = 1000
ROWS_H = 100_001      # including the header row; every other cell is a hit

SHEET_NAMES = [["売上明細", "顧客一覧", "Sheet3"],
               ["見積", "請求", "集計"],
               ["Data", "備考", "作業用"]]

HEADER = ["No.", "日付", "顧客名", "担当者", "Code", "金額", "住所・備考",
          "Description", "数量", "メモ"]
# Column kinds, one per header entry; "jp", "ascii" and "mixed" are text.
KINDS = ["id", "date", "jp", "jp_short", "ascii_code", "money", "jp_long",
         "ascii", "int", "mixed"]
TEXT_KINDS = {"jp", "jp_short", "ascii_code", "jp_long", "ascii", "mixed"}

# No word may contain 東: it is how the keyword is kept unique.
COMPANIES = ["株式会社山田商事", "有限会社佐藤製作所", "鈴木工業株式会社",
             "高橋物産", "田中建設株式会社", "渡辺電機", "伊藤食品株式会社",
             "中村システム開発", "小林運輸", "加藤印刷株式会社",
             "ｶﾌﾞｼｷｶﾞｲｼｬ ﾖｺﾊﾏ", "ＡＢＣトレーディング", "日本データサービス"]
PEOPLE = ["山田", "佐藤", "鈴木", "高橋", "田中", "渡辺", "伊藤", "中村",
          "小林", "加藤", "吉田", "山本", "松本", "井上", "木村"]
PLACES = ["大阪府大阪市北区", "神奈川県横浜市西区", "愛知県名古屋市中区",
          "北海道札幌市中央区", "福岡県福岡市博多区", "京都府京都市下京区",
          "埼玉県さいたま市大宮区", "千葉県千葉市美浜区", "兵庫県神戸市中央区",
          "宮城県仙台市青葉区", "広島県広島市南区"]
JP_WORDS = ["見積書", "請求書", "納品書", "発注", "検収", "在庫", "確認済み",
            "未処理", "至急", "保留", "対応中", "完了", "会議室", "予算",
            "四半期", "報告", "資料", "打合せ", "出張", "経費", "精算", "契約",
            "更新", "システム", "データ", "プロジェクト", "サーバー", "ﾃｽﾄ",
            "令和５年度", "第２期", "１２月分", "ご担当者様", "御中", "の件",
            "について", "を送付", "済", "要確認", "（再送）", "【重要】"]
ASCII_WORDS = ["invoice", "Order", "shipment", "pending", "Approved", "draft",
               "Quarterly", "report", "Meeting", "budget", "Tokyo", "Osaka",
               "office", "Server", "backup", "Q3", "FY2023", "total", "see",
               "attached", "sheet", "Rev.", "customer", "Project"]


def jp_text(rng, words):
    return "".join(rng.choice(JP_WORDS) for _ in range(words))


def ascii_text(rng, words):
    return " ".join(rng.choice(ASCII_WORDS) for _ in range(words))


def text_cell(rng, kind):
    if kind == "jp":
        return rng.choice(COMPANIES)
    if kind == "jp_short":
        return rng.choice(PEOPLE) + rng.choice(["", "様", " 課長", " 主任"])
    if kind == "ascii_code":
        return "%s-%d-%04d" % (rng.choice(["INV", "PO", "QT", "DN"]),
                               rng.randint(2019, 2024), rng.randint(0, 9999))
    if kind == "jp_long":
        return "〒%03d-%04d %s%d-%d-%d %s" % (
            rng.randint(100, 999), rng.randint(0, 9999), rng.choice(PLACES),
            rng.randint(1, 9), rng.randint(1, 30), rng.randint(1, 20),
            jp_text(rng, rng.randint(1, 4)))
    if kind == "ascii":
        return ascii_text(rng, rng.randint(3, 9)).capitalize()
    return "%s %s %s" % (jp_text(rng, rng.randint(1, 3)), ascii_text(rng, 2),
                         rng.choice(PEOPLE))


def with_keyword(rng, text):
    """Puts the keyword once into text, at a word boundary or inside a word."""
    cut = rng.randint(0, len(text))
    return text[:cut] + KEYWORD + text[cut:]


def value(rng, kind, row):
    if kind == "id":
        return row - 1
    if kind == "int":
        return rng.randint(1, 500)
    if kind == "date":
        return datetime.date(2019, 1, 1) + datetime.timedelta(days=rng.randint(0, 2000))
    if kind == "money":
        return round(rng.uniform(100, 2_000_000), 2) if rng.random() < 0.3 else rng.randint(100, 2_000_000)
    if kind == "mixed" and rng.random() < 0.1:
        return None  # a blank memo, as real sheets have
    return text_cell(rng, kind)


def rows_of(rng, nrows, kinds, header):
    """Yields (row number, values, keyword columns) for one sheet."""
    yield 1, list(header), []
    for r in range(2, nrows + 1):
        vals, hits = [], []
        for c, kind in enumerate(kinds, start=1):
            v = value(rng, kind, r)
            if isinstance(v, str):
                assert "東" not in v, v
                if rng.random() < KEYWORD_RATE:
                    v = with_keyword(rng, v)
                    hits.append(c)
            vals.append(v)
        yield r, vals, hits


def write_xlsx(path, rel, sheets, rng, nrows, kinds, header):
    import openpyxl
    wb = openpyxl.Workbook(write_only=True)
    wb.properties.creator = "make_corpus.py"
    fixed = datetime.datetime(2024, 1, 1)
    wb.properties.created = wb.properties.modified = fixed
    hits = []
    for name in sheets:
        ws = wb.create_sheet(name)
        for r, vals, cols in rows_of(rng, nrows, kinds, header):
            ws.append(vals)
            hits += [(rel, name, c, r) for c in cols]
    wb.save(path)
    return hits


def write_xls(path, rel, sheets, rng, nrows, kinds, header):
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str="yyyy/mm/dd")
    money_style = xlwt.easyxf(num_format_str="#,##0.00")
    hits = []
    for name in sheets:
        ws = wb.add_sheet(name)
        for r, vals, cols in rows_of(rng, nrows, kinds, header):
            for c, v in enumerate(vals):
                if v is None:
                    continue
                if isinstance(v, datetime.date):
                    ws.write(r - 1, c, v, date_style)
                elif isinstance(v, float):
                    ws.write(r - 1, c, v, money_style)
                else:
                    ws.write(r - 1, c, v)
            hits += [(rel, name, c, r) for c in cols]
    wb.save(path)
    return hits


def book_a(args):
    out, i = args
    rng = random.Random(SEED * 1000 + i)
    ext = ".xls" if i % 2 == 0 else ".xlsx"
    rel = "a/book_%03d%s" % (i, ext)
    sheets = SHEET_NAMES[i % len(SHEET_NAMES)]
    writer = write_xls if ext == ".xls" else write_xlsx
    return writer(os.path.join(out, rel), rel, sheets, rng, ROWS_A, KINDS, HEADER)


def book_c(args):
    out, i = args
    rng = random.Random(SEED * 3000 + i)
    ext = ".xls" if i % 2 == 0 else ".xlsx"
    rel = "c/tiny_%04d%s" % (i, ext)
    writer = write_xls if ext == ".xls" else write_xlsx
    kinds = ["id", "jp", "jp_short", "money", "mixed"]
    return writer(os.path.join(out, rel), rel, ["Sheet1"], rng, ROWS_C, kinds, [HEADER[KINDS.index(k)] for k in kinds])


def book_d(args):
    out, i = args
    rng = random.Random(SEED * 4000 + i)
    ext = ".xls" if i % 2 == 0 else ".xlsx"
    rel = "d/book_%04d%s" % (i, ext)
    writer = write_xls if ext == ".xls" else write_xlsx
    return writer(os.path.join(out, rel), rel, SHEET_NAMES[i % len(SHEET_NAMES)], rng, ROWS_A, KINDS, HEADER)


def book_b(out, sheets=("明細",), rel="b/big.xlsx"):
    rng = random.Random(SEED)
    header = HEADER + [h + "2" for h in HEADER]
    return write_xlsx(os.path.join(out, rel), rel, list(sheets), rng, ROWS_B, KINDS * 2, header)


def book_b4(out):
    return book_b(out, ["明細%d" % i for i in range(1, 5)], "b4/big4.xlsx")


def book_h(out):
    import openpyxl
    rng = random.Random(SEED * 5000)
    rel = "h/hits.xlsx"
    wb = openpyxl.Workbook(write_only=True)
    wb.properties.creator = "make_corpus.py"
    wb.properties.created = wb.properties.modified = datetime.datetime(2024, 1, 1)
    ws = wb.create_sheet("ヒット")
    ws.append(["列%d" % c for c in range(1, 11)])
    hits = []
    for r in range(2, ROWS_H + 1):
        ws.append([with_keyword(rng, jp_text(rng, 1)) for _ in range(10)])
        hits += [(rel, "ヒット", c, r) for c in range(1, 11)]
    wb.save(os.path.join(out, rel))
    return hits


def book_s(out, b_hits):
    """Corpus B as LibreOffice saves it; the same cells, so the same hits."""
    soffice = shutil.which("soffice")
    if soffice is None:
        return []
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", os.path.join(out, "s"),
                        os.path.join(out, "b", "big.xlsx")], check=True, capture_output=True, timeout=1800)
    return [("s/big.xlsx", sheet, c, r) for _, sheet, c, r in b_hits]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    opts = ap.parse_args()
    out = opts.out
    for folder in ("a", "b", "b4", "c", "d", "h", "s"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    hits = []
    with multiprocessing.Pool(opts.jobs) as pool:
        # The big books take longest; start them first so the small ones overlap them.
        big = [pool.apply_async(f, (out,)) for f in (book_b4, book_b, book_h)]
        for books, count in ((book_a, BOOKS_A), (book_d, BOOKS_D), (book_c, BOOKS_C)):
            for h in pool.imap(books, [(out, i) for i in range(count)], chunksize=8):
                hits += h
        for b in big:
            hits += b.get()
    hits += book_s(out, big[1].get())
    hits.sort()
    tmp = os.path.join(out, "expected_hits.tsv.part")
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("path\tsheet\tcol\trow\n")
        for rel, sheet, col, row in hits:
            f.write("%s\t%s\t%d\t%d\n" % (rel, sheet, col, row))
    # Written last and renamed, so a present list means a complete corpus.
    os.replace(tmp, os.path.join(out, "expected_hits.tsv"))
    print("%s: %d keyword cells (%s)" % (out, len(hits), KEYWORD), file=sys.stderr)


if __name__ == "__main__":
    main()
