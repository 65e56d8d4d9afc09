"""Prints a worksheet of a workbook as JSON (or writes it to the file that
the environment's KELVARO_WORKBOOK_JSON names): sheet names, for every cell of
the sheet named (the first when none is) its value, data type and boldness,
and the charts the file holds, which openpyxl does not read back."""
import json
import os
import re
import subprocess
import sys
import zipfile

import openpyxl


def unix_path(path):
    """Tests cross-built for Windows run under Wine and name files by drive."""
    if len(path) > 2 and path[1] == ":":
        return subprocess.run(["winepath", "-u", path], capture_output=True, text=True,
                              check=True).stdout.strip()
    return path


workbook_path = unix_path(sys.argv[1])
book = openpyxl.load_workbook(workbook_path)
sheet = book[sys.argv[2]] if len(sys.argv) > 2 else book.worksheets[0]
rows = [[{"value": cell.value, "type": cell.data_type, "bold": bool(cell.font.b)}
         for cell in row] for row in sheet.iter_rows()]
charts = []
with zipfile.ZipFile(workbook_path) as package:
    for part in sorted(n for n in package.namelist() if re.match(r"xl/charts/chart\d+\.xml$", n)):
        xml = package.read(part).decode()
        charts.append({
            "part": part,
            "stacked_columns": '<c:barDir val="col"/>' in xml and '<c:grouping val="stacked"/>' in xml,
            "series": re.findall(r"<c:val><c:numRef><c:f>([^<]*)</c:f>", xml),
        })
answer = json.dumps({"sheets": book.sheetnames, "rows": rows, "charts": charts})
# Under Wine a Linux program's standard output does not reach the Windows
# program that started it, so the Windows builds of the tests ask for a file.
if os.environ.get("KELVARO_WORKBOOK_JSON"):
    target = unix_path(os.environ["KELVARO_WORKBOOK_JSON"])
    with open(target + ".part", "w", encoding="utf-8") as out:
        out.write(answer)
    os.replace(target + ".part", target)
else:
    print(answer)
