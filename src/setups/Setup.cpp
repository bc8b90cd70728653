// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "setups/Setup.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLineEdit>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "base/ErrorBox.h"
#include "base/Folders.h"
#include "base/Messages.h"
#include "link/QtLinkTimer.h"
#include "setups/Password.h"
#include "setups/SetupFile.h"
#include "setups/SetupGridModel.h"
#include "setups/SetupGridView.h"
#include "setups/SetupLine.h"

namespace vrx {

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const char* text, int left, int width) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    // As designed, or wider where the font needs it to show the whole caption.
    button->setGeometry(left, 428, std::max(width, button->sizeHint().width()), 33);
    button->setAutoDefault(false);
    return button;
}

// The save dialog refuses a name in a folder that does not exist, as the log file's does:
// the user is told and picks again, instead of meeting "Error opening file for save".
class SetupSaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && reportMissingFolder(QFile::encodeName(files.first()).toStdString(), "Save As")) return;
        QFileDialog::accept();
    }
};

}  // namespace

TfrmSetup::TfrmSetup(QWidget* parent)
    // Minimise and maximise only: no system menu, no close box; Close is the way out.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint),
      pauseLinkTimer_(std::make_unique<QtLinkTimer>()),
      getLinkTimer_(std::make_unique<QtLinkTimer>()),
      flow_(link, *this, *pauseLinkTimer_, *getLinkTimer_) {
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("VRX Setups"));
    // The frame is not known before the window is shown: until then the client area takes
    // the whole outer size (showEvent fits it).
    resize(outerWidth, outerHeight);

    model = new SetupGridModel(this);
    setupGrid = new SetupGridView(this);
    setupGrid->setModel(model);
    setupGrid->setGeometry(0, 0, 1009, 377);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setGeometry(0, 392, 1017, 17);
    pbProgress->setRange(0, setupCount);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);

    btnSend = makeButton(this, "btnSend", "Send To VRX", 4, 97);
    btnSaveFile = makeButton(this, "btnSaveFile", "Save Setups To File", 308, 121);
    btnReadFile = makeButton(this, "btnReadFile", "Read Setups from File", 612, 121);
    btnClose = makeButton(this, "btnClose", "Close", 908, 97);
    btnSend->setToolTip(QStringLiteral("Store the setups of the grid in the meter: only the rows that hold a setup"));
    btnSaveFile->setToolTip(QStringLiteral("Save the 20 setups of the grid to a setup file"));
    btnReadFile->setToolTip(QStringLiteral("Read setups from a setup file into the grid"));
    btnClose->setToolTip(QStringLiteral("Close the editor: the meter goes back to measuring"));
    pbProgress->setToolTip(QStringLiteral("Setups fetched or sent of the 20"));

    // QtLinkTimer's timers are precise: Qt's default coarse timers may end the 1500 ms pause
    // up to 75 ms early or late. The flow re-times both before each use.
    pauseTimer = &pauseLinkTimer_->timer();
    pauseTimer->setObjectName(QStringLiteral("pauseTimer"));
    getTimer = &getLinkTimer_->timer();
    getTimer->setObjectName(QStringLiteral("getTimer"));

    dlgFileSave = [this](QWidget* owner) { return chooseSaveFile(owner, setupFolder); };
    dlgFileOpen = [this](QWidget* owner) { return chooseOpenFile(owner, setupFolder); };

    model->setPasswordPrompt(
        [this](SetupLockMode mode, int row) { return askPassword(mode == SetupLockMode::lock, row); });

    // An exception stops at the handler: it must not unwind through Qt's widget code.
    auto handle = [this](auto* sender, auto signal, void (TfrmSetup::*handler)()) {
        connect(sender, signal, this, [this, handler] { runHandler([&] { (this->*handler)(); }); });
    };
    handle(pauseTimer, &QTimer::timeout, &TfrmSetup::pauseTimerTimer);
    handle(getTimer, &QTimer::timeout, &TfrmSetup::getTimerTimer);
    handle(btnSend, &QPushButton::clicked, &TfrmSetup::btnSendClick);
    handle(btnSaveFile, &QPushButton::clicked, &TfrmSetup::btnSaveFileClick);
    handle(btnReadFile, &QPushButton::clicked, &TfrmSetup::btnReadFileClick);
    handle(btnClose, &QPushButton::clicked, &TfrmSetup::btnCloseClick);
    connect(setupGrid->gridDelegate(), &SetupGridDelegate::buttonPressed, this,
            [this](int col, int row) { runHandler([&] { setupGridAction(col, row); }); });
}

TfrmSetup::~TfrmSetup() = default;

std::string TfrmSetup::buildSetupLine(int row) const { return model->buildSetupLine(row); }

bool TfrmSetup::parseSetupLine(std::string_view text, int row, SetupConversionError* error) {
    return model->parseSetupLine(text, row, error);
}

bool TfrmSetup::rowHoldsSetup(int row) const { return model->rowHoldsSetup(row); }

void TfrmSetup::setButtonsEnabled(bool enabled) {
    for (QPushButton* b : {btnSend, btnSaveFile, btnReadFile, btnClose}) b->setEnabled(enabled);
}

void TfrmSetup::resetProgress() { pbProgress->setValue(pbProgress->minimum()); }

void TfrmSetup::stepProgress() { pbProgress->setValue(std::min(pbProgress->value() + 1, pbProgress->maximum())); }

void TfrmSetup::clearGrid() { model->clearGrid(); }

void TfrmSetup::selectFirstCell() { setupGrid->SelectCell(0, 0); }

bool TfrmSetup::windowVisible() const { return isVisible(); }

void TfrmSetup::closeWindow() { close(); }

void TfrmSetup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // restored from minimised: no new opening
    // Closed while minimised last time: the main window is hidden now, so an editor that
    // opened as an icon would leave nothing on the screen.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    fitOuterSize(windowHandle() ? windowHandle()->frameMargins() : QMargins());
    if (!centred_) {
        centred_ = true;
        if (QScreen* s = screen()) {
            QRect outer = frameGeometry();
            outer.moveCenter(s->availableGeometry().center());
            move(outer.topLeft());
        }
    }
    FormShow();
}

void TfrmSetup::fitOuterSize(const QMargins& frame) {
    // A size set by anyone else (the user, a geometry restored from earlier) stays.
    if (size() != designClient_ || isMaximized() || isFullScreen()) return;
    if (fittedFrame_ == frame) return;
    fittedFrame_ = frame;
    designClient_ = QSize(outerWidth - frame.left() - frame.right(), outerHeight - frame.top() - frame.bottom());
    resize(designClient_);
}

void TfrmSetup::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Some window systems add their frame only once the window is on the screen, and move it
    // for that: the outer size is fitted again for the frame it really has.
    if (isVisible() && windowHandle()) fitOuterSize(windowHandle()->frameMargins());
}

void TfrmSetup::FormShow() { flow_.FormShow(); }

void TfrmSetup::pauseTimerTimer() { flow_.pauseTimerTimer(); }

void TfrmSetup::getTimerTimer() { flow_.getTimerTimer(); }

void TfrmSetup::fetchSetups() { flow_.fetchSetups(); }

void TfrmSetup::btnSendClick() { flow_.btnSendClick(); }

void TfrmSetup::btnSaveFileClick() {
    if (flow_.busy()) return;
    setupGrid->SelectCell(0, 0);
    const auto buttonsBack = flow_.disableButtons();
    const QString path = dlgFileSave ? dlgFileSave(this) : QString();
    if (!path.isEmpty()) {
        rememberFolderOf(path);
        const SetupSaveResult result = saveSetupFile(
            QFile::encodeName(path).toStdString(), [this](int row) { return buildSetupLine(row); },
            [this](int) { stepProgress(); }, [this] { resetProgress(); });
        if (!result.ok()) {
            const SetupFileMessage message = setupFileMessage(result);
            showMessage(message.text, message.caption);
        }
    }
}

void TfrmSetup::btnReadFileClick() {
    if (flow_.busy()) return;
    const QString path = dlgFileOpen ? dlgFileOpen(this) : QString();
    if (path.isEmpty()) return;
    rememberFolderOf(path);
    const SetupReadResult result = readSetupFile(
        QFile::encodeName(path).toStdString(),
        [this](int row, const std::optional<TSetupRecord>& record) {
            if (record) model->showSetupRow(row, *record);
            stepProgress();
        },
        [this] { resetProgress(); });
    if (!result.ok()) {
        const SetupFileMessage message = setupFileMessage(result);
        showMessage(message.text, message.caption);
    }
    flow_.setButtonsEnabled(true);
}

void TfrmSetup::btnCloseClick() { flow_.btnCloseClick(); }

void TfrmSetup::closeEvent(QCloseEvent* event) {
    if (flow_.closeRequested())
        event->accept();
    else
        event->ignore();
}

void TfrmSetup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising hides the window as well; only a close counts.
    if (!event->spontaneous() && onGeometryToKeep) onGeometryToKeep(saveGeometry());
}

bool TfrmSetup::restoreEditorGeometry(const QByteArray& geometry) {
    if (geometry.isEmpty() || !restoreGeometry(geometry)) return false;
    centred_ = true;
    return true;
}

void TfrmSetup::rememberFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == setupFolder) return;
    setupFolder = folder;
    if (onSetupFolderChanged) onSetupFolderChanged(folder);
}

void TfrmSetup::setupGridAction(int col, int row) { model->setupGridAction(col, row); }

std::optional<std::string> TfrmSetup::askPassword(bool lockMode, int row) {
    TfrmPassword* dialog = passwordDialog ? passwordDialog() : nullptr;
    if (!dialog) {
        if (!ownPasswordDialog_) ownPasswordDialog_ = new TfrmPassword(this);
        dialog = ownPasswordDialog_;
    }
    const std::optional<std::string> name = model->readSetupRow(row).name;
    dialog->setSubject(
        QStringLiteral("%1 setup %2%3")
            .arg(lockMode ? QStringLiteral("Locks") : QStringLiteral("Unlocks"))
            .arg(row + 1)
            .arg(name && !name->empty() ? QStringLiteral(" (%1)").arg(QString::fromLatin1(*name)) : QString()));
    if (!lockMode) dialog->setVerifyShown(false);
    const int result = dialog->exec();
    std::optional<std::string> entered;
    if (result == QDialog::Accepted) entered = dialog->pwdEnter->text().toLatin1().toStdString();
    // The typed text stays in the dialog no longer than needed.
    dialog->pwdEnter->clear();
    dialog->pwdVerify->clear();
    dialog->setVerifyShown(true);
    dialog->setSubject({});
    return entered;
}

void TfrmSetup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // At the fitted size every control stands where it was designed (the progress bar, as
    // wide as the outer window, is cut at the client's edge). Larger, maximised for one,
    // the grid takes the room, the bar and the buttons stay below it; the two middle
    // buttons keep their share of the width.
    const int dw = width() - designClient_.width();
    const int dh = height() - designClient_.height();
    setupGrid->setGeometry(0, 0, std::max(1009 + dw, 100), std::max(377 + dh, 100));
    pbProgress->setGeometry(0, 392 + dh, std::max(1017 + dw, 100), 17);
    const int buttonsTop = 428 + dh;
    btnSend->move(4, buttonsTop);
    btnSaveFile->move(308 * width() / designClient_.width(), buttonsTop);
    btnReadFile->move(612 * width() / designClient_.width(), buttonsTop);
    btnClose->move(908 + dw, buttonsTop);
}

namespace {
// A remembered folder that has gone since gives the working folder, as with none.
QString startFolder(const QString& folder) { return !folder.isEmpty() && QDir(folder).exists() ? folder : QString(); }
}  // namespace

QString TfrmSetup::chooseSaveFile(QWidget* parent, const QString& folder) {
    SetupSaveDialog dialog(parent, QString(), startFolder(folder));
    dialog.setWindowTitle(QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The folder must exist; an existing file is replaced only after asking. Qt's own dialog,
    // so that the folder check in accept() runs.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

QString TfrmSetup::chooseOpenFile(QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent, QString(), startFolder(folder));
    dialog.setWindowTitle(QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace vrx
