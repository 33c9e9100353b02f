"""Prints the first sheet of an Excel 97 workbook as read by xlrd, one cell a line.

Line format: the sheet name first, then "row col kind value" where kind is T (text, value = the
UTF-8 bytes in hex) or N (number, value = float.hex()). Exits with 77 when xlrd is missing.
"""
import sys

try:
    import xlrd
except ImportError:
    sys.exit(77)


def main(path):
    book = xlrd.open_workbook(path)
    if book.nsheets != 1:
        print("sheets %d" % book.nsheets)
        return 1
    sheet = book.sheet_by_index(0)
    lines = [sheet.name.encode("utf-8").hex()]
    for row in range(sheet.nrows):
        types = sheet.row_types(row)
        values = sheet.row_values(row)
        for col, (kind, value) in enumerate(zip(types, values)):
            if kind == xlrd.XL_CELL_TEXT:
                lines.append("%d %d T %s" % (row, col, value.encode("utf-8").hex()))
            elif kind == xlrd.XL_CELL_NUMBER:
                lines.append("%d %d N %s" % (row, col, float(value).hex()))
            elif kind != xlrd.XL_CELL_EMPTY:
                lines.append("%d %d ? %r" % (row, col, value))
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
