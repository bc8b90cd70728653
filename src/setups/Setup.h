// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The setup editor: fetches the meter's 20 setups into its grid when it opens, lets the user
// edit, lock and unlock them, sends all 20 back, saves them to and reads them from setup
// files, and hands the serial link back to the main window when it closes. While it is open
// it owns the link; the main window is hidden and its reading cycle stopped.

#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "setups/SetupEditorFlow.h"
#include "setups/SetupEditorLink.h"

class QByteArray;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vrx {

class QtLinkTimer;
class SetupGridModel;
class SetupGridView;
class TfrmPassword;
struct SetupConversionError;

// The window shows and forwards: the workflow (opening, fetch, send, the close order, the
// busy state) is SetupEditorFlow's, which drives the window back as its SetupEditorView.
class TfrmSetup : public QWidget, private SetupEditorView {
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget* parent = nullptr);
    ~TfrmSetup() override;

    // The file the user chose, or the empty text when the dialog was cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;

    SetupEditorLink link;
    // The password dialog of the lock buttons (frmPassword, which the program builds the
    // first time it is asked for); without one the editor makes its own on first use.
    std::function<TfrmPassword*()> passwordDialog;
    // The save and open dialogs; tests replace them so nothing blocks.
    FileChooser dlgFileSave;
    FileChooser dlgFileOpen;
    // The folder the save and open dialogs start in (empty: the working folder). A file
    // chosen in either makes its folder the new one, and onSetupFolderChanged is told.
    QString setupFolder;
    std::function<void(const QString& folder)> onSetupFolderChanged;
    // Told the window's geometry whenever the editor is closed, to be given back to
    // restoreEditorGeometry in a later run.
    std::function<void(const QByteArray& geometry)> onGeometryToKeep;
    // Puts the window where it was; it is then not centred on its first showing. False (and
    // nothing changed) for a geometry that does not restore.
    bool restoreEditorGeometry(const QByteArray& geometry);

    SetupGridModel* model = nullptr;
    SetupGridView* setupGrid = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnSaveFile = nullptr;
    QPushButton* btnReadFile = nullptr;
    QPushButton* btnClose = nullptr;
    // The opening's two timers, started, stopped and re-timed by the flow only.
    QTimer* pauseTimer = nullptr;
    QTimer* getTimer = nullptr;

    // The pause between opening and arming getTimer, then getTimer's delay to the fetch.
    static constexpr int openPauseMs = SetupEditorFlow::openPauseMs;
    static constexpr int getDelayMs = SetupEditorFlow::getDelayMs;

    // The grid operations (forwarded to the model).
    std::string buildSetupLine(int row) const override;
    bool parseSetupLine(std::string_view text, int row, SetupConversionError* error = nullptr) override;
    bool rowHoldsSetup(int row) const override;

    // True from opening until the first fetch has ended, and during a send or a save.
    bool transferring() const { return flow_.busy(); }

    // The window's outer size, frame and title bar included; the client area is what the
    // window system's frame leaves of it, and the controls keep their designed places in it.
    static constexpr int outerWidth = 1017;
    static constexpr int outerHeight = 516;
    // Sizes the client area so that, inside the given frame, the window is outerWidth x
    // outerHeight; the grid, the progress bar and the buttons take their designed places.
    // Done when the window is shown, and again when the frame turns out different once the
    // window is on the screen; a size set otherwise (by the user, or restored) is kept.
    void fitOuterSize(const QMargins& frame);

    // Default dialogs, titled and set up as the editor shows them.
    static QString chooseSaveFile(QWidget* parent, const QString& folder = QString());
    static QString chooseOpenFile(QWidget* parent, const QString& folder = QString());

public slots:
    void FormShow();
    void pauseTimerTimer();
    void getTimerTimer();
    void fetchSetups();
    void btnSendClick();
    void btnSaveFileClick();
    void btnReadFileClick();
    void btnCloseClick();
    void setupGridAction(int col, int row);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // SetupEditorView, for the flow.
    void setButtonsEnabled(bool enabled) override;
    void resetProgress() override;
    void stepProgress() override;
    void clearGrid() override;
    void selectFirstCell() override;
    bool windowVisible() const override;
    void closeWindow() override;

    std::optional<std::string> askPassword(bool lockMode, int row);
    // A file chosen in the save or open dialog: its folder becomes setupFolder.
    void rememberFolderOf(const QString& path);

    std::unique_ptr<QtLinkTimer> pauseLinkTimer_;
    std::unique_ptr<QtLinkTimer> getLinkTimer_;
    SetupEditorFlow flow_;
    bool centred_ = false;
    // The client size fitted to the outer size, and the frame it was fitted for; the
    // controls sit at their designed places at exactly this size.
    QSize designClient_{outerWidth, outerHeight};
    std::optional<QMargins> fittedFrame_;
    TfrmPassword* ownPasswordDialog_ = nullptr;
};

}  // namespace vrx
