/*
 * Splits and changes file names by scanning back from the end for a delimiter or dot, and compares
 * or escapes text character by character.
 */
#include "SysUtils.h"

namespace {
// Index of the last backslash or ':', or -1.
qsizetype LastDelimiter(const QString &s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (s[i] == '\\' || s[i] == ':')
            return i;
    return -1;
}

// Index of the extension's dot, or -1. The scan stops at a delimiter, so the dot in "C:\a.b\c"
// does not count, while ".ini" is all extension.
qsizetype ExtensionStart(const QString &s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (s[i] == '.')
            return i;
        if (s[i] == '\\' || s[i] == ':')
            break;
    }
    return -1;
}
}  // namespace

QString ExtractFilePath(const QString &fileName)
{
    // Without a delimiter, -1 + 1 takes no characters. In "C:\a\b.txt" the last backslash is at 4,
    // so five are kept: "C:\a\".
    return fileName.left(LastDelimiter(fileName) + 1);
}

QString ExtractFileName(const QString &fileName)
{
    return fileName.mid(LastDelimiter(fileName) + 1);
}

QString ExtractFileExt(const QString &fileName)
{
    const qsizetype dot = ExtensionStart(fileName);
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString ChangeFileExt(const QString &fileName, const QString &ext)
{
    const qsizetype dot = ExtensionStart(fileName);
    // ext is appended as given, so it must bring its own dot; an empty one strips the extension.
    return (dot < 0 ? fileName : fileName.left(dot)) + ext;
}

QString IncludeTrailingPathDelimiter(const QString &path)
{
    return path.endsWith('\\') ? path : path + '\\';
}

bool SameAsciiText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= 'a' && x <= 'z')
            x = char16_t(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char16_t(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

QString EscapeControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // A tab becomes \x09. Backslashes already in the text are not doubled, so the result
        // cannot be reliably turned back.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
        else
            out += c;
    }
    return out;
}
