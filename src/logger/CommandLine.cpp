// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/CommandLine.h"

#include "base/IniText.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace vrx::logger {

namespace {

// Turns the argument list and an optional INI file into one CommandLine result. The option table
// feeds both the registration with Qt's parser and the later collection of values.
// readCommandLine() parses first, answers help and version, then fills one RawSettings from the
// file and another from the arguments, and overlay() joins the two. A failure returns early, with
// the outcome still at its default of bad and the reason in text.
struct OptionHelp {
    const char* name;
    const char* valueName;  // nullptr: a flag
    const char* help;
};
// readCommandLine() walks this table to build its Qt options and later reads entry i of both side
// by side. The name is also the key in RawSettings::values, the map that takes the file's
// top-level keys too.
constexpr OptionHelp optionHelp[] = {
    {"interval", "T", "Seconds from one record to the next, 1 to 3600 (default 1)."},
    {"csv", "DIR", "Write each meter's log to DIR/NAME.csv."},
    {"stdout", "FORMAT", "Also write every record to standard output: csv or jsonl."},
    {"mqtt", "URL", "Publish to mqtt://[user@]host[:port]/prefix or mqtts://..."},
    {"mqtt-cafile", "FILE", "CA certificates for an mqtts:// broker."},
    {"mqtt-password-file", "FILE", "Read the broker password from FILE (or set VRX_MQTT_PASSWORD)."},
    {"mqtt-queue", "N", "Readings kept per meter while the broker is away (default 10000)."},
    {"ha-discovery", nullptr, "Publish Home Assistant discovery configurations."},
    {"http", "[ADDR:]PORT", "Serve the dashboard, /api and /metrics at ADDR:PORT (ADDR 127.0.0.1 unless given)."},
    {"http-password-file", "FILE", "Ask browsers and scrapers for the password in FILE's first line."},
    {"http-cert", "FILE", "Serve HTTPS with this certificate chain (PEM); needs --http-key."},
    {"http-key", "FILE", "The private key (PEM) of --http-cert."},
};

// 1 << 20 is 1048576 bytes. A file of exactly that size still passes, as the check refuses only
// what is larger.
constexpr qint64 maxConfigBytes = 1 << 20;

// A QSettings value as text; INI values with commas come back as lists.
std::string settingText(const QVariant& value) {
    // A line such as a=x,y arrives as the list x and y and is joined to x,y again; toString() on a
    // list of two would give an empty text.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

// On failure raw may already be partly filled, so the caller must not use it; readCommandLine()
// returns at once in that case.
bool readConfigFile(const QString& path, RawSettings& raw, std::string& error) {
    const QFileInfo info(path);
    const std::string shown = visibleText(path.toStdString());
    if (!info.isFile() || !info.isReadable()) {
        error = "cannot read the configuration file " + shown;
        return false;
    }
    // Checked before Qt reads it: Qt's reader warns with the raw bytes of a line it cannot
    // take, and keeps what it can of the rest.
    QFile file(path);
    if (info.size() > maxConfigBytes || !file.open(QIODevice::ReadOnly)) {
        error = "cannot read the configuration file " + shown +
                (info.size() > maxConfigBytes ? " (over 1 MiB: no settings file)" : "");
        return false;
    }
    // These bytes serve both text checks, firstIniFault() here and firstRepeatedIniKey() below;
    // QSettings reads the path on its own.
    const QByteArray bytes = file.read(maxConfigBytes + 1);
    if (const std::optional<IniFault> fault =
            firstIniFault(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        error = "the configuration file " + shown + " is no settings file: line " + std::to_string(fault->line) + ": " +
                fault->reason;
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        error = "the configuration file " + shown + " is not a valid INI file";
        return false;
    }
    for (const QString& key : ini.childKeys()) raw.values[key.toStdString()] = settingText(ini.value(key));
    // An unknown section is an error, so that a misspelt [meters] does not quietly lose its
    // meters.
    for (const QString& group : ini.childGroups()) {
        if (group != QLatin1String("meters")) {
            error = "unknown section [" + group.toStdString() + "] in " + shown;
            return false;
        }
    }
    // Repeats have to be looked for in the raw text: QSettings holds one value per key, so
    // childKeys() would show a doubled meter name once.
    const std::string twice =
        firstRepeatedIniKey(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), "meters");
    if (!twice.empty()) {
        error = "meter name '" + twice + "' is given twice in " + shown;
        return false;
    }
    ini.beginGroup(QStringLiteral("meters"));
    for (const QString& name : ini.childKeys())
        raw.meters.emplace_back(name.toStdString(), settingText(ini.value(name)));
    ini.endGroup();
    // Both names are options of the command line. As top-level keys of the file they would
    // otherwise sit in raw.values like a setting, and a line meter=a would name no meter.
    for (const auto& [name, value] : raw.values) {
        if (name == "meter" || name == "config") {
            error = "'" + name + "' does not belong in " + shown + " (meters go in [meters] as NAME=PORT)";
            return false;
        }
    }
    return true;
}

}  // namespace

// The first check that applies decides, in this order: parse errors, help, version, stray
// arguments, the file, the arguments' own values. So --help together with an unreadable --config
// still shows the help.
CommandLine readCommandLine(const QStringList& arguments) {
    CommandLine out;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Logs one or many RF power meters without a window: log files, standard output, MQTT."));
    // With this mode -http is read as --http, not as the short options h, t, t and p in a row.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"}, QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version."));
    const QCommandLineOption meter(QStringLiteral("meter"),
                                   QStringLiteral("A meter: NAME=PORT, PORT a device path or tcp://host:port. "
                                                  "Repeat for more meters."),
                                   QStringLiteral("NAME=PORT"));
    const QCommandLineOption config(
        QStringLiteral("config"), QStringLiteral("Read the settings from an INI file; the command line overrides it."),
        QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(meter);
    parser.addOption(config);
    std::vector<QCommandLineOption> values;
    for (const OptionHelp& o : optionHelp) {
        // A value name makes Qt's parser demand a value, so --csv as the last argument fails in
        // parse(). Without one the option is a flag.
        values.push_back(o.valueName ? QCommandLineOption(QString::fromLatin1(o.name), QString::fromLatin1(o.help),
                                                          QString::fromLatin1(o.valueName))
                                     : QCommandLineOption(QString::fromLatin1(o.name), QString::fromLatin1(o.help)));
        parser.addOption(values.back());
    }

    if (!parser.parse(arguments)) {
        out.text = parser.errorText().toStdString();
        return out;
    }
    if (parser.isSet(help)) {
        out.outcome = CommandLine::Outcome::help;
        out.text = parser.helpText().toStdString();
        return out;
    }
    if (parser.isSet(version)) {
        // The text stays empty for this outcome; the caller has to supply the version itself.
        out.outcome = CommandLine::Outcome::version;
        return out;
    }
    if (!parser.positionalArguments().isEmpty()) {
        out.text = "unexpected argument '" + parser.positionalArguments().first().toStdString() + "'";
        return out;
    }

    RawSettings fromFile;
    if (parser.isSet(config)) {
        const QStringList files = parser.values(config);
        if (files.size() > 1) {
            out.text = "--config is given more than once";
            return out;
        }
        // The reason goes straight into out.text, and the outcome is still bad.
        if (!readConfigFile(files.first(), fromFile, out.text)) return out;
    }
    RawSettings fromLine;
    for (const QString& m : parser.values(meter)) {
        std::string name, port;
        if (!splitMeterArgument(m.toStdString(), name, port)) {
            out.text = "--meter needs NAME=PORT, not '" + m.toStdString() + "'";
            return out;
        }
        // Replacing a meter of the file is how the command line is meant to be used; naming
        // one meter twice here would silently drop the first.
        if (std::any_of(fromLine.meters.begin(), fromLine.meters.end(),
                        [&](const auto& given) { return given.first == name; })) {
            out.text = "meter name '" + name + "' is given twice on the command line";
            return out;
        }
        fromLine.meters.emplace_back(std::move(name), std::move(port));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QCommandLineOption& o = values[i];
        // An option that was not given leaves no entry, so fromLine holds only what was typed and
        // an absent option does not stand against the file's value.
        if (!parser.isSet(o)) continue;
        const std::string name = optionHelp[i].name;
        // A flag is stored as the text true, and giving it twice changes nothing. A second value
        // for an option such as --csv is refused below, since one of the two would be lost.
        if (!optionHelp[i].valueName) {
            fromLine.values[name] = "true";
            continue;
        }
        const QStringList given = parser.values(o);
        if (given.size() > 1) {
            out.text = "--" + name + " is given more than once";
            return out;
        }
        fromLine.values[name] = given.first().toStdString();
    }
    out.settings = overlay(fromFile, fromLine);
    out.outcome = CommandLine::Outcome::run;
    return out;
}

}  // namespace vrx::logger
