/*
 * Answers lookups of Windows variable names from a fixed table; of the real environment only USER
 * is read. The table is built anew on each call, so a changed USER shows at the next lookup and no
 * state is shared between calls.
 */
#include "platform/kernel/Environment.h"

#include <utility>

#include <QString>

namespace kernel {

std::optional<std::u16string> WindowsVariable(std::u16string_view name)
{
    // The fallback name applies only when USER is unset.
    const QString user = qEnvironmentVariable("USER", QStringLiteral("user"));
    const QString profile = "C:\\users\\" + user;
    const std::pair<const char *, QString> table[] = {
        {"SystemDrive", "C:"},
        {"SystemRoot", "C:\\windows"},
        {"windir", "C:\\windows"},
        {"ProgramFiles", "C:\\Program Files"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {"ProgramW6432", "C:\\Program Files"},
        {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
        {"CommonProgramFiles(x86)", "C:\\Program Files (x86)\\Common Files"},
        {"ProgramData", "C:\\ProgramData"},
        {"ALLUSERSPROFILE", "C:\\ProgramData"},
        {"PUBLIC", "C:\\users\\Public"},
        {"USERPROFILE", profile},
        {"HOMEDRIVE", "C:"},
        {"HOMEPATH", "\\users\\" + user},
        {"APPDATA", profile + "\\AppData\\Roaming"},
        {"LOCALAPPDATA", profile + "\\AppData\\Local"},
        {"TEMP", profile + "\\AppData\\Local\\Temp"},
        {"TMP", profile + "\\AppData\\Local\\Temp"},
        {"USERNAME", user},
    };
    const QString wanted = QString::fromStdU16String(std::u16string(name));
    for (const auto &[key, value] : table) {
        if (wanted.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return value.toStdU16String();
    }
    return std::nullopt;
}

}  // namespace kernel
