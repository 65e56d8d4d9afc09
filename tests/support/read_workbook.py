"""Prints the first worksheet of a workbook as JSON: sheet names, and for
every cell its value, data type and boldness."""
import json
import subprocess
import sys

import openpyxl


def unix_path(path):
    """Tests cross-built for Windows run under Wine and name files by drive."""
    if len(path) > 2 and path[1] == ":":
        return subprocess.run(["winepath", "-u", path], capture_output=True, text=True,
                              check=True).stdout.strip()
    return path


book = openpyxl.load_workbook(unix_path(sys.argv[1]))
sheet = book.worksheets[0]
rows = [[{"value": cell.value, "type": cell.data_type, "bold": bool(cell.font.b)}
         for cell in row] for row in sheet.iter_rows()]
print(json.dumps({"sheets": book.sheetnames, "rows": rows}))
