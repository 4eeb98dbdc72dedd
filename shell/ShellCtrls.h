#pragma once
// The shell-controls module: types, identifier-list arithmetic, namespace helpers,
// the folder object, and the module's start-up and root resolution.

#include "IDLists.h"      // IWYU pragma: export
#include "ShellErrors.h"  // IWYU pragma: export
#include "ShellFolder.h"  // IWYU pragma: export
#include "ShellModule.h"  // IWYU pragma: export
#include "ShellNamespace.h"  // IWYU pragma: export
#include "ShellTypes.h"   // IWYU pragma: export
