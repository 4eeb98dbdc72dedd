// Program entry: the application object, the main window, the message loop.

#include "platform/framework/Application.h"
#include "CxMain.h"

int main(int argc, char **argv)
{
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
