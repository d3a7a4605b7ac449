#pragma once
#include <QString>
#include <QStringList>
#include <ostream>

// Readable gtest output for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
