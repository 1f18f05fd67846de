// The editor tests need a QApplication for their whole run. The process runs
// on the offscreen platform (set by the test's environment) with a home
// folder of its own, so that the user data store writes only under the
// build tree.
#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(QStringLiteral(QUOR_UI_SCRATCH_DIR "/home"));
    qputenv("HOME", QUOR_UI_SCRATCH_DIR "/home");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
