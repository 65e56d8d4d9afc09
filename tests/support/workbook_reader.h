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
    // Per chart part of the file: whether it is a stacked column chart, and
    // the cell ranges of its series' values.
    struct Chart {
        bool stacked_columns = false;
        QStringList series;
    };
    QList<Chart> charts;
};

// The sheet named, the first when none is.
inline ReadWorkbook read_workbook(const QString& path, const QString& sheet = {})
{
    ReadWorkbook result;
    QProcess reader;
    QStringList arguments{QStringLiteral(READ_WORKBOOK_SCRIPT), path};
    if (!sheet.isEmpty()) {
        arguments << sheet;
    }
    reader.start("/usr/bin/python3", arguments);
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
            // Numbers as their figures.
            values << object["value"].toVariant().toString();
            if (!result.types.contains(object["type"].toString())) {
                result.types << object["type"].toString();
            }
            all_bold = all_bold && object["bold"].toBool();
        }
        result.values << values;
        result.bold << all_bold;
    }
    for (const auto chart : book["charts"].toArray()) {
        ReadWorkbook::Chart read;
        read.stacked_columns = chart.toObject()["stacked_columns"].toBool();
        for (const auto range : chart.toObject()["series"].toArray()) {
            read.series << range.toString();
        }
        result.charts << read;
    }
    return result;
}
