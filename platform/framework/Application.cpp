#include "Application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "Exceptions.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // German dates and Qt's standard dialogs in German, whatever LANG says.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::German), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowException(e);
    }
    return false;
}

void TApplication::ShowException(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    const QString text = own ? own->Message() : QString::fromLocal8Bit(e.what());
    FShown.append(text);
    if (qEnvironmentVariableIsSet("VELTRANE_QUIET_EXCEPTIONS")) {
        qWarning("exception: %s", qPrintable(text));
        return;
    }
    // The box is titled like the program, as the framework titles it by the executable.
    QMessageBox::critical(activeWindow(), QStringLiteral("Veltrane"), text);
}

TApplication *Application() { return qobject_cast<TApplication *>(QCoreApplication::instance()); }
