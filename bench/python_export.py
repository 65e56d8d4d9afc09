# What an operator would otherwise script for Export All: every row of the
# store into one worksheet with Python's XlsxWriter, header in bold, cells
# written with write_string. Constant-memory mode, as the console uses, so
# that a million rows fit in memory.
#   python3 python_export.py <file.xlsx>
import sqlite3
import sys

import xlsxwriter

HEADER = ["EMPLOYEE_ID", "NAME", "CONTACT", "TEMPERATURE", "STATUS", "TIME", "DATE"]

workbook = xlsxwriter.Workbook(sys.argv[1], {"constant_memory": True})
sheet = workbook.add_worksheet()
bold = workbook.add_format({"bold": True})
for column, heading in enumerate(HEADER):
    sheet.write_string(0, column, heading, bold)
connection = sqlite3.connect("Mydatabase2.db")
for row_number, row in enumerate(connection.execute("SELECT * FROM device_data"), start=1):
    for column in range(7):
        sheet.write_string(row_number, column, row[column])
connection.close()
workbook.close()
