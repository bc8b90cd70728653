#pragma once
// The setup editor: fetches the meter's 20 setups into its grid when it opens, lets the user
// edit, lock and unlock them, sends all 20 back, saves them to and reads them from setup
// files, and hands the serial link back to the main window when it closes. While it is open
// it owns the link; the main window is hidden and its reading cycle stopped.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QProgressBar;
class QPushButton;
class QTimer;

namespace vrx {

class SetupGridModel;
class SetupGridView;
class TfrmPassword;
struct SetupConversionError;

// What the editor needs of the meter link and of the main window. createForms() points it
// at frmComm and frmMain (in Forms.cpp); tests give fakes. An empty function
// means "not connected": a transfer then fails, a hand-back step is skipped.
struct SetupEditorLink {
    // frmComm.getSetup / storeSetup: wait for the meter (at most 5 s) with events flowing.
    std::function<bool(int n, std::string& line)> getSetup;
    std::function<bool(int index, const std::string& text)> storeSetup;
    // Closing, first half: the data, interrogation and configuration detectors on again.
    std::function<void()> enableMeasurementDetectors;
    std::function<void()> flushInBuffer;
    // Closing, second half, in this order.
    std::function<void()> showMainWindow;
    std::function<void()> setCommNoMeter;        // frmMain's commState := 1
    std::function<void()> startDisplayTimer;     // 500 ms
    std::function<void()> resetLink;             // clears the link and interrogates
    std::function<void()> startDataPollTimer;    // 500 ms
};

class TfrmSetup : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget* parent = nullptr);

    // The file the user chose, or the empty text when the dialog was cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;

    SetupEditorLink link;
    // The password dialog of the lock buttons (frmPassword); without one the editor makes
    // its own on first use.
    TfrmPassword* passwordDialog = nullptr;
    // The save and open dialogs; tests replace them so nothing blocks.
    FileChooser dlgFileSave;
    FileChooser dlgFileOpen;

    SetupGridModel* model = nullptr;
    SetupGridView* setupGrid = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnSaveFile = nullptr;
    QPushButton* btnReadFile = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer* getTimer = nullptr;

    // The pause between opening and arming getTimer.
    static constexpr int openPauseMs = 1500;
    static constexpr int getDelayMs = 500;

    // The grid operations (forwarded to the model).
    std::string buildSetupLine(int row) const;
    bool parseSetupLine(std::string_view text, int row, SetupConversionError* error = nullptr);

    // True from opening until the first fetch has ended, and during a send or a save.
    bool transferring() const { return busy_; }

    // Default dialogs, titled and set up as the editor shows them.
    static QString chooseSaveFile(QWidget* parent);
    static QString chooseOpenFile(QWidget* parent);

public slots:
    void FormShow();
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
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormClose();
    void setButtonsEnabled(bool enabled);
    // Disables the four buttons; the action returned brings them back (if the editor is
    // still there), to be run however the operation ends.
    std::function<void()> disableButtons();
    void resetProgress();
    void stepProgress();
    void pauseThenArmGetTimer();
    std::optional<std::string> askPassword(bool lockMode);

    bool busy_ = false;
    bool closingByButton_ = false;
    bool centred_ = false;
    TfrmPassword* ownPasswordDialog_ = nullptr;
};

}  // namespace vrx
