// Program entry: the module start-up, the application object, the main window and
// the message loop; the shell-controls module ends last.

#include "platform/framework/Application.h"
#include "shell/ShellModule.h"
#include "CxMain.h"

int main(int argc, char **argv)
{
    TShellCtrlsModule shellModule;  // COM for this thread and the desktop's folder object
    TApplication app(argc, argv);
    app.CloseOnTerminationSignals();
    int result = 0;
    {
        TfrmCorvex frmCorvex;
        frmCorvex.show();
        result = app.exec();
    }
    return result;
}
