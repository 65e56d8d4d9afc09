#pragma once

#include <algorithm>
#include <string>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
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

#ifdef _WIN32
// Under Wine, which runs the Windows builds of these tests, Linux's own Python
// is on drive Z:; Wine starts a Linux program only when its name is not in
// quotes, which QProcess puts around every program; and the program's output
// does not come back through a pipe, so the answer comes in a file, and
// neither is the program's end always seen.
inline QJsonDocument read_under_wine(QProcess& reader, const QStringList& arguments,
                                     const QString& answer_file)
{
    QFile::remove(answer_file);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KELVARO_WORKBOOK_JSON", answer_file);
    reader.setProcessEnvironment(environment);
    reader.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* call) {
        // "program" rest -> program rest, in place: the line only gets shorter.
        std::wstring line(call->arguments);
        const auto closing = line.find(L'"', 1);
        if (line.starts_with(L'"') && closing != std::wstring::npos) {
            line = line.substr(1, closing - 1) + line.substr(closing + 1);
            std::copy(line.c_str(), line.c_str() + line.size() + 1, call->arguments);
        }
    });
    reader.start(QStringLiteral("Z:\\usr\\bin\\python3"), arguments);
    QFile answer(answer_file);
    for (QDeadlineTimer deadline(60000); !answer.exists() && !deadline.hasExpired();) {
        QThread::msleep(50);
    }
    reader.waitForFinished(1000);
    return answer.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(answer.readAll())
                                            : QJsonDocument();
}
#endif

// The sheet named, the first when none is.
inline ReadWorkbook read_workbook(const QString& path, const QString& sheet = {})
{
    ReadWorkbook result;
    QProcess reader;
    QStringList arguments{QStringLiteral(READ_WORKBOOK_SCRIPT), path};
    if (!sheet.isEmpty()) {
        arguments << sheet;
    }
#ifdef _WIN32
    const QJsonDocument output = read_under_wine(
        reader, arguments,
        QDir::temp().filePath(QString("workbook_%1.json").arg(QCoreApplication::applicationPid())));
#else
    reader.start("/usr/bin/python3", arguments);
    const bool finished = reader.waitForFinished(60000);
    const QJsonDocument output = QJsonDocument::fromJson(reader.readAllStandardOutput());
    if (!finished || reader.exitCode() != 0) {
        result.error = QString::fromUtf8(reader.readAllStandardError());
        return result;
    }
#endif
    if (!output.isObject()) {
        result.error = QStringLiteral("no answer from the workbook reader");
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
