// main() for widget tests that run the program's own application object, with
// exceptions recorded instead of shown in a modal box.
#include <gtest/gtest.h>

#include "platform/framework/Application.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELTRANE_QUIET_EXCEPTIONS", "1");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
