// The editor tests need a QApplication for their whole run. The process runs
// on the offscreen platform (set by the test's environment) with a home
// folder of its own (one per process), so that the user data store writes only under the
// build tree.
#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include "editor_test_support.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString const home = UiTest::processScratchDir() + QStringLiteral("/home");
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    QDir(UiTest::processScratchDir()).removeRecursively();
    return result;
}
