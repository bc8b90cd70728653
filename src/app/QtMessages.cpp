#include "app/QtMessages.h"

#include "app/Messages.h"

#include <QApplication>
#include <QIcon>
#include <QPushButton>
#include <QMessageBox>

namespace vrx {

void showMessageBox(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Device names and meter text are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Some styles put a picture on the OK button too; the box carries none.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

void installQtMessageSink() { setMessageSink(showMessageBox); }

}  // namespace vrx
