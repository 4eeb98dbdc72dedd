// Program entry: the module start-up, the application object, the main window and
// the message loop; the shell-controls module ends last.

#include <cstdio>

#include <QTimer>

#include "platform/com/Com.h"
#include "platform/framework/Application.h"
#include "platform/shell/ShlObj.h"
#include "shellctrls/ShellModule.h"
#include "CxMain.h"

namespace {
int Run(int argc, char **argv)
{
    TShellCtrlsModule shellModule;  // COM for this thread and the desktop's folder object
    TApplication app(argc, argv);
    app.CloseOnTerminationSignals();
    TfrmCorvex frmCorvex;
    frmCorvex.show();
    // What the last run could not tell because a signal ended it.
    QTimer::singleShot(0, &app, [&app] { app.ShowDeferredMessages(); });
    return app.exec();
}
} // namespace

int main(int argc, char **argv)
{
    const int result = Run(argc, argv);
    // Every identifier list and COM object must be gone by now; tests ask for the count.
    if (qEnvironmentVariableIsSet("VELTRANE_REPORT_LIVE_OBJECTS"))
        std::fprintf(stderr, "live at exit: %ld identifier lists, %ld COM objects\n", LiveMallocBlocks(),
                     LiveComObjects());
    return result;
}
