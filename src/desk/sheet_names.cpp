/*
 * Turns arbitrary names into distinct worksheet names. Each name is first made acceptable by
 * itself, then compared, case folded, with the reserved, taken and already given names, and
 * numbered until it is free. Earlier names therefore keep their form and later ones get the
 * suffix.
 */
#include "desk/sheet_names.h"

#include <QSet>
#include <QString>

namespace {

constexpr qsizetype longest = 31;

// Shortened by whole characters, never through a surrogate pair.
QString cut(QString name, qsizetype length)
{
    if (name.size() <= length) {
        return name;
    }
    // A high surrogate in last place would be parted from its other half, so the cut falls one
    // unit earlier.
    if (length > 0 && name.at(length - 1).isHighSurrogate()) {
        --length;
    }
    return name.left(length);
}

QString allowed(const std::string& name)
{
    QString safe = QString::fromStdString(name);
    for (QChar& character : safe) {
        if (QStringLiteral("[]:*?/\\").contains(character) || character.category() == QChar::Other_Control) {
            character = QLatin1Char('_');
        }
    }
    // Cut before the apostrophes are looked at, as the cut can leave one at the end.
    safe = cut(safe, longest);
    if (safe.startsWith(QLatin1Char('\''))) {
        safe[0] = QLatin1Char('_');
    }
    if (safe.endsWith(QLatin1Char('\''))) {
        safe[safe.size() - 1] = QLatin1Char('_');
    }
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

}  // namespace

std::vector<std::string> safe_sheet_names(const std::vector<std::string>& names,
                                          const std::vector<std::string>& taken)
{
    // "History" belongs to the spreadsheet itself.
    QSet<QString> used{QStringLiteral("history")};
    for (const std::string& name : taken) {
        used.insert(QString::fromStdString(name).toCaseFolded());
    }
    std::vector<std::string> safe;
    safe.reserve(names.size());
    for (const std::string& name : names) {
        const QString base = allowed(name);
        QString candidate = base;
        // Each try starts again from base, so suffixes do not pile up: "Ana", "ana", "ANA" give
        // "Ana", "ana (2)", "ANA (3)".
        for (int copy = 2; used.contains(candidate.toCaseFolded()); ++copy) {
            const QString suffix = QStringLiteral(" (%1)").arg(copy);
            // The suffix must fit within the limit: " (2)" takes 4, leaving 27 for the base.
            candidate = cut(base, longest - suffix.size()) + suffix;
        }
        used.insert(candidate.toCaseFolded());
        safe.push_back(candidate.toStdString());
    }
    return safe;
}
