#pragma once
// The environment a Windows program would see, for the variables shortcuts use in
// their paths ("%SystemRoot%\system32\shell32.dll", "%ProgramFiles%\App\app.exe").

#include <optional>
#include <string>
#include <string_view>

namespace kernel {

// The value of a Windows environment variable as a Windows system installed on
// drive C: gives it (SystemRoot, ProgramFiles, USERPROFILE, APPDATA, TEMP, ...), for
// the user named by $USER; nullopt for another name. Names ignore case.
std::optional<std::u16string> WindowsVariable(std::u16string_view name);

}  // namespace kernel
