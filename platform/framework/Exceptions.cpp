/*
 * Stores exception messages also as UTF-8, so the pointer from what() lives as long as the object,
 * and fills message patterns.
 */
#include "Exceptions.h"

#include <QStringList>

Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

QString FormatMessage(const QString &pattern, const QStringList &args)
{
    QString out;
    out.reserve(pattern.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            // Placeholders beyond the last argument vanish: "a%s%s" with only "b" gives "ab".
            if (next < args.size())
                out += args[next];
            ++next;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}
