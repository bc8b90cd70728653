// The meter link end to end: the real QSerialPort against the simulated meter on a
// pseudo-terminal.

#include "SimHarness.h"

#include <QByteArray>
#include <QSerialPort>
#include <gtest/gtest.h>

#include <cstdlib>

using vrx::MeterSim;
using vrx::e2e::SimHarness;
using vrx::e2e::waitUntil;

// The harness itself, with a bare QSerialPort: COM1's variable names the simulator, which
// answers, and pulling the cable shows on the port as Qt 6.4 reports it.
TEST(SimHarness, PointsComOneAtASimulatorThatAnswersQSerialPort)
{
    SimHarness sim;
    const char* com1 = std::getenv("VRXTOOL_COM1");
    ASSERT_NE(com1, nullptr);
    EXPECT_EQ(std::string(com1), sim.slavePath());

    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(com1));
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.clear();
    QByteArray got;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { got += port.readAll(); });
    port.write("I");
    ASSERT_TRUE(waitUntil([&] { return got.endsWith("\r\n"); })) << got.toStdString();
    EXPECT_EQ(got, QByteArray("4689 VRX simulator 1.0\r\n"));
    EXPECT_TRUE(sim.clientConnected());
    EXPECT_EQ(sim.received(), "I");

    int errors = 0;
    QObject::connect(&port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError) {
            ++errors;
            port.close();  // the floods of Qt 6.4 stop only when the port is closed
        }
    });
    sim.unplug();
    EXPECT_TRUE(waitUntil([&] { return errors > 0; }));
    EXPECT_FALSE(port.isOpen());
}

TEST(SimHarness, ReplugPointsComOneAtTheNewDeviceAndRestoresItAtTheEnd)
{
    ::setenv("VRXTOOL_COM1", "/dev/ttyS0", 1);
    {
        SimHarness sim;
        sim.unplug();
        EXPECT_EQ(sim.slavePath(), "");
        ASSERT_TRUE(sim.replug());
        EXPECT_EQ(std::string(std::getenv("VRXTOOL_COM1")), sim.slavePath());

        QSerialPort port;
        port.setPortName(QString::fromStdString(sim.slavePath()));
        ASSERT_TRUE(port.open(QIODevice::ReadWrite));
        port.clear();
        QByteArray got;
        QObject::connect(&port, &QSerialPort::readyRead, [&] { got += port.readAll(); });
        port.write("SGET,20\r");
        const QByteArray want = QByteArray::fromStdString("SGET,20," + MeterSim::defaultSetupLine(20) + "\r");
        EXPECT_TRUE(waitUntil([&] { return got.size() >= want.size(); }));
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(std::string(std::getenv("VRXTOOL_COM1")), "/dev/ttyS0");
    ::unsetenv("VRXTOOL_COM1");
}
