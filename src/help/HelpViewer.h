// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's help: the application's help file setting and a viewer window of our own
// that shows a compiled HTML help file, its contents tree beside the page. Pages, style
// sheets and pictures are read straight out of the file (ChmFile); nothing is unpacked.

#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <memory>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace vrx {

class ChmFile;

inline constexpr char helpFileName[] = "Orvelo Help.chm";

// Shows one page of a help file; every link and picture is looked up in that file.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpBrowser(QWidget* parent = nullptr);
    void setHelpFile(const ChmFile* file) { file_ = file; }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    const ChmFile* file_ = nullptr;
};

class THelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);
    ~THelpViewer() override;

    // Opens a help file and fills the contents; false when it cannot be read as one.
    bool openFile(const QString& path);
    const QString& fileName() const { return fileName_; }

    // Shows the window with the contents tree focused, at the first page when just opened.
    void showContents();

    // The page shown, as "/page.html" inside the help file (no anchor).
    QString currentPage() const;

    // The page the viewer opens at: the file's default topic, else the first page listed.
    QString homePage() const;

    QTreeWidget* tvContents;
    THelpBrowser* browser;
    QAction* actBack;
    QAction* actForward;
    QAction* actHome;  // back to the first page, the contents focused

private slots:
    void tvContentsItemActivated(QTreeWidgetItem* item);
    void browserAnchorClicked(const QUrl& url);
    void browserSourceChanged(const QUrl& url);

private:
    void fillContents();

    std::unique_ptr<ChmFile> file_;
    QString fileName_;
    bool shownOnce_ = false;
};

// The help file next to the program: the program's folder followed by "Orvelo Help.chm".
// An installed program keeps its data under share/: when the file is not beside the
// program but is in ../share/vrxtool (the installed layout), that one is meant.
QString programHelpFile();
// The same lookup for a given program folder.
QString helpFileIn(const QString& programDir);

// The application's help file: empty until the main window sets it.
void setHelpFile(const QString& path);
QString helpFile();

// "&VRXTool Help": opens the application's help file at its table of contents. A missing or
// unreadable file gets a message and no viewer; returns whether the viewer is showing.
bool showHelpContents();

// Closes the viewer the program opened, if any.
void helpQuit();

// The help step of the main window's close query and close: quit the viewer when the
// application's help file is still the program's own.
void helpCloseStep();

// The viewer while it exists (for tests and the close steps), else nullptr.
THelpViewer* helpViewer();

}  // namespace vrx
