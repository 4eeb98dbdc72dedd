#pragma once
// Readable googletest messages for Qt strings: found by argument-dependent lookup
// wherever a QString is compared.

#include <ostream>

#include <QString>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
