#pragma once
// The OLE error exception of the module: raised where the shell allocator, the
// desktop folder or the desktop's list cannot be had.

#include <QString>

#include "platform/com/Com.h"

// The text for a failure code: the platform's wording for the codes it names, else
// "OLE-Fehler XXXXXXXX" with the code in hexadecimal.
QString OleErrorMessage(HRESULT hr);

// Raises EOleError with OleErrorMessage(hr) when hr is a failure code; else nothing.
void OleCheck(HRESULT hr);
