#include "app/QtRegional.h"

#include <QLocale>

namespace vrx {

namespace {

// Qt's long time patterns end with the time zone ("h:mm:ss AP t"); the readouts and the log
// show the clock time only, as the PC's own long time format does.
QString withoutTimeZone(const QString& pattern) {
    QString out;
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        out += c;
    }
    return out.trimmed();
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

}  // namespace vrx
