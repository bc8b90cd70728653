// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgramOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include "app/Version.h"
#include "base/ErrorBox.h"

namespace vrx {

namespace {

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;
    Parser() : help(parser.addHelpOption()), version(parser.addVersionOption()) {
        // -platform, -style: one word each, as Qt reads them.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(
            QStringLiteral("Front panel, data logging and sensor setups for the VRX RF power meter (Model 4689).\n"
                           "\n"
                           "COM1 to COM4 open /dev/ttyS0 to /dev/ttyS3 unless the Ports dialog or the environment\n"
                           "variables VRXTOOL_COM1 to VRXTOOL_COM4 name another device or tcp://host:port.\n"
                           "Qt's own options (-platform, -style and the like) are taken as well."));
    }
};

void nameTheProgram() {
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationTitle));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(versionNumber.data(), qsizetype(versionNumber.size())));
}

}  // namespace

void answerInfoOptions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    nameTheProgram();
    Parser p;
    // Qt's options are unknown here: parse() goes on past them.
    p.parser.parse(arguments);
    if (!p.parser.isSet(p.help) && !p.parser.isSet(p.version)) return;
    // The usage names the program as it was called; a core application needs no display.
    QCoreApplication core(argc, argv);
    if (p.parser.isSet(p.help)) p.parser.showHelp(0);
    p.parser.showVersion();
}

void checkProgramOptions() {
    nameTheProgram();
    Parser p;
    p.parser.process(QCoreApplication::arguments());
}

}  // namespace vrx
