// The editor tests need a QApplication for their whole run. The process runs
// on the offscreen platform (set by the test's environment) with a home
// folder of its own (one per process), so that the user data store writes only under the
// build tree. The process-wide store reads its configuration directories once, at first
// use: it is made here, over two sites of the scratch folder, so that no test depends on
// which test happened to use it first.
#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include "editor_test_support.h"
#include "zkQuorUserDataStore.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString const home = UiTest::processScratchDir() + QStringLiteral("/home");
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("QUOR_CONFIG_DIRS", (UiTest::configSite("a") + ";" + UiTest::configSite("b")).toUtf8());
    ZK::QuorUserDataStore::global();
    qunsetenv("QUOR_CONFIG_DIRS");
    int result = 0;
    {
        QApplication application(argc, argv);
        result = RUN_ALL_TESTS();
    }
    QDir(UiTest::processScratchDir()).removeRecursively();
    return result;
}
