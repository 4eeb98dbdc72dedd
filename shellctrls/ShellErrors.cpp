/*
 * Turns failure codes into German message texts and exceptions; OleCheck takes its text from
 * OleErrorMessage.
 */
#include "ShellErrors.h"

#include "platform/framework/Exceptions.h"

QString OleErrorMessage(HRESULT hr)
{
    switch (hr) {
    case E_OUTOFMEMORY:
        return QStringLiteral("Nicht genügend Speicher verfügbar.");
    case E_INVALIDARG:
        return QStringLiteral("Falscher Parameter.");
    case E_POINTER:
        return QStringLiteral("Ungültiger Zeiger.");
    case E_NOINTERFACE:
        return QStringLiteral("Schnittstelle nicht unterstützt.");
    case E_NOTIMPL:
        return QStringLiteral("Nicht implementiert.");
    case E_ACCESSDENIED:
        return QStringLiteral("Zugriff verweigert.");
    case E_FAIL:
        return QStringLiteral("Unbekannter Fehler.");
    default:
        // The unsigned cast keeps the 32-bit pattern of a negative code, and padding gives eight
        // digits: 0x8007000E would read "8007000E".
        return QStringLiteral("OLE-Fehler %1")
            .arg(QString::number(std::uint32_t(hr), 16).rightJustified(8, u'0').toUpper());
    }
}

void OleCheck(HRESULT hr)
{
    // Tests the sign only, so S_FALSE passes like S_OK.
    if (FAILED(hr))
        throw EOleError(OleErrorMessage(hr));
}
