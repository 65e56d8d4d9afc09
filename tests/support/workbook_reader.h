#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// A workbook as a spreadsheet reader sees it, read back by openpyxl.
struct ReadWorkbook {
    QString error;        // empty when the file was read
    QStringList sheets;   // sheet names
    QList<QStringList> values;  // row by row
    QStringList types;    // every cell's data type, row by row, deduplicated
    QList<bool> bold;     // per row: every cell bold
};

inline ReadWorkbook read_workbook(const QString& path)
{
    ReadWorkbook result;
    QProcess reader;
    reader.start("/usr/bin/python3", {QStringLiteral(READ_WORKBOOK_SCRIPT), path});
    // Judged by its output, not its exit status: under Wine, which runs the
    // Windows builds of these tests, a Linux program's status does not come back.
    const bool finished = reader.waitForFinished(60000);
    const QJsonDocument output = QJsonDocument::fromJson(reader.readAllStandardOutput());
    if (!finished || !output.isObject()) {
        result.error = QString::fromUtf8(reader.readAllStandardError());
        return result;
    }
    const QJsonObject book = output.object();
    for (const auto sheet : book["sheets"].toArray()) {
        result.sheets << sheet.toString();
    }
    for (const auto row : book["rows"].toArray()) {
        QStringList values;
        bool all_bold = true;
        for (const auto cell : row.toArray()) {
            const QJsonObject object = cell.toObject();
            values << object["value"].toString();
            if (!result.types.contains(object["type"].toString())) {
                result.types << object["type"].toString();
            }
            all_bold = all_bold && object["bold"].toBool();
        }
        result.values << values;
        result.bold << all_bold;
    }
    return result;
}
