#include "app/QtMessages.h"

#include "app/Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace vrx {

void showMessageBox(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Device names and meter text are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void installQtMessageSink() { setMessageSink(showMessageBox); }

}  // namespace vrx
