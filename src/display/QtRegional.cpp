// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/QtRegional.h"

#include <QLocale>
#include <QtGlobal>

namespace vrx {

namespace {

// Qt's long time patterns carry the time zone ("h:mm:ss AP t", "H:mm:ss (t)", "APh:mm:ss [t]",
// "HH:mm:ss, t"); the readouts and the log show the clock time only, as the PC's own long
// time format does. The zone goes together with brackets that hold nothing else and with the
// comma that parts it from the time (left behind, it would split a log record's time field).
QString withoutTimeZone(const QString& pattern) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'') quoted = !quoted;
        if (quoted) {
            out += c;
            continue;
        }
        if (c == u't') {
            while (!out.isEmpty() && (out.back() == u' ' || out.back() == u',')) out.chop(1);
            if (out.isEmpty())
                while (i + 1 < pattern.size() && (pattern[i + 1] == u' ' || pattern[i + 1] == u',')) ++i;
            continue;
        }
        if (c == u'(' || c == u'[') {
            const QChar close = c == u'(' ? u')' : u']';
            qsizetype j = i + 1;
            while (j < pattern.size() && (pattern[j] == u't' || pattern[j] == u' ')) ++j;
            if (j > i + 1 && j < pattern.size() && pattern[j] == close) {
                i = j;
                continue;
            }
        }
        out += c;
    }
    return out.simplified();
}

}  // namespace

RegionalSettings regionalSettings(const QLocale& locale) {
    RegionalSettings r;
    r.decimalSeparator = locale.decimalPoint().toStdString();
    r.shortDateFormat = locale.dateFormat(QLocale::ShortFormat).toStdString();
    r.longTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat)).toStdString();
    r.amText = locale.amText().toStdString();
    r.pmText = locale.pmText().toStdString();
    return r;
}

RegionalSettings systemRegionalSettings() { return regionalSettings(QLocale::system()); }

namespace {

QtMessageHandler beforeLocaleFilter = nullptr;

void withoutUtf8SwitchNote(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Only the note of a switch made; the one of a switch that failed is kept.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("Detected locale \"")) &&
        text.contains(QLatin1String("Qt depends on a UTF-8 locale, and has switched to")))
        return;
    beforeLocaleFilter(type, context, text);
}

}  // namespace

void dropUtf8LocaleSwitchNote() {
    if (beforeLocaleFilter) return;
    beforeLocaleFilter = qInstallMessageHandler(withoutUtf8SwitchNote);
}

}  // namespace vrx
