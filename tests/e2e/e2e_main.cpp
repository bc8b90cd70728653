// main() of every end-to-end test executable: GoogleTest under a QApplication on Qt's
// offscreen platform (also when CTest lists the tests, which runs without the test's
// environment). Settings go to a fresh folder of their own for each test process, so that
// neither the user's settings nor another test's reach a test.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
