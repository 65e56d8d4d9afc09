#pragma once

#include <string>
#include <string_view>

#include <QString>

// Edition texts and stored values are UTF-8.
inline QString qtext(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string utf8(const QString& text)
{
    return text.toStdString();
}
