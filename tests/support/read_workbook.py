"""Prints the first worksheet of a workbook as JSON: sheet names, and for
every cell its value, data type and boldness."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = [[{"value": cell.value, "type": cell.data_type, "bold": bool(cell.font.b)}
         for cell in row] for row in sheet.iter_rows()]
print(json.dumps({"sheets": book.sheetnames, "rows": rows}))
