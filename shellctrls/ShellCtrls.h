#pragma once
// The shell-controls module: types, identifier-list arithmetic, namespace helpers,
// the folder object, and the module's start-up and root resolution.

#include "IDListHelpers.h"     // IWYU pragma: export
#include "ShellErrors.h"       // IWYU pragma: export
#include "ShellFolder.h"       // IWYU pragma: export
#include "ShellModule.h"       // IWYU pragma: export
#include "NamespaceHelpers.h"  // IWYU pragma: export
#include "ShellTypes.h"        // IWYU pragma: export
