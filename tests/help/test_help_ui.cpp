// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The About box, the help file reader and the help viewer, on the offscreen platform.
// The compiled program help file is copied next to this test, as it lies next to the
// program; a small fixture help file covers sub-folders and 8-bit pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/About.h"
#include "app/Application.h"
#include "app/Forms.h"
#include "app/Logo.h"
#include "app/Ui.h"
#include "base/Messages.h"
#include "help/ChmFile.h"
#include "help/HelpContents.h"
#include "help/HelpViewer.h"

namespace vrx {
namespace {

// Checks the About box, the version data, the help file reader and the help viewer against the
// program's real help file and a small fixture. Tests built on HelpTest run in a temporary working
// folder with a recorder in place of the message sink, so what the user would be told can be
// compared as text. The help file name and the viewer belong to the whole process: setHelpFile()
// names the file, showHelpContents() opens the viewer on it, and TearDown() has to undo both for
// the next test. main() makes the Application first, as the tests need it for their widgets.
struct Message {
    std::string text;
    std::string caption;
};

// Records every message for the duration of a test.
class MessageRecorder {
public:
    // The sink replaced here is kept for the destructor. The lambda holds this, so a recorder must
    // stay at its address while installed; messages is declared before previous_ and therefore
    // exists before the first message can arrive.
    MessageRecorder()
        : previous_(setMessageSink([this](const std::string& text, const std::string& caption) {
              messages.push_back({text, caption});
          })) {}
    // Runs before messages is destroyed, so no message can reach a list that is gone.
    ~MessageRecorder() { setMessageSink(std::move(previous_)); }
    std::vector<Message> messages;

private:
    MessageSink previous_;
};

// Runs the test from another working folder, and puts the program's help file back in
// charge of nothing afterwards.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so the tests can take work
        // for a usable folder.
        ASSERT_TRUE(work.isValid());
        oldCwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
    }
    void TearDown() override {
        helpQuit();
        setHelpFile(QString());
        // Must happen here: work is destroyed after TearDown() and removes its folder, which
        // should not be the current one by then.
        QDir::setCurrent(oldCwd);
    }
    // The name is relative to work, and any folder in it must exist already. An older file of that
    // name is replaced. The QFile closes as the function returns, so the caller can open the path
    // at once.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = work.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Flattens the tree to one line per item, parents before their children, with two spaces for
    // each ancestor. A whole contents tree can then be compared as one list, where a page under
    // the top item reads "  Alarms".
    static QStringList treeTexts(const QTreeWidget* tree) {
        QStringList texts;
        // The iterator accepts only a non-const tree; nothing is changed through it.
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
            int depth = 0;
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
            texts << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
        }
        return texts;
    }

    QTemporaryDir work;
    QString oldCwd;
    MessageRecorder recorder;
};

// Starts from the folder of the running executable, so it stays right after the fixture has
// changed the working folder.
QString programHelpPath() { return QCoreApplication::applicationDirPath() + "/Orvelo Help.chm"; }

// --- About box -------------------------------------------------------------------------

TEST(About, ShowsTheVersionAndDateNeverTheDesignTexts) {
    TfrmAbout about;
    // The second round starts from a box that was already shown and closed, so texts set only on
    // construction or on the first showing would fail.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        // Whatever the labels held, showing the box puts the version texts in.
        about.lblVersion->setText("Version: X.X.X.X");
        about.lblDate->setText("XX/XX/XXXX");
        about.show();
        EXPECT_EQ(about.lblVersion->text(), "Version 1.1.0.0");
        EXPECT_EQ(about.lblDate->text(), "6/29/2001");
        // A label narrower than its size hint would cut the version off.
        EXPECT_GE(about.lblVersion->width(), about.lblVersion->sizeHint().width());
        about.btnAboutOKClick();
        EXPECT_FALSE(about.isVisible());
        EXPECT_EQ(about.result(), QDialog::Accepted);
    }
}

// The first release's version and date stay as they were; the present release's date stands
// beside the maker's notice, and the manual pages and the software centre's newest release
// give the same date (the Debian changelog's).
TEST(About, NamesThePresentReleaseDateAsEveryDocumentDoes) {
    TfrmAbout about;
    about.show();
    EXPECT_EQ(about.lblDate->text(), "6/29/2001");
    EXPECT_TRUE(about.lblCopyright->text().contains(QStringLiteral(VRX_RELEASE_DATE)))
        << about.lblCopyright->text().toStdString();
    // Paths are relative to the source tree. A file that does not open is reported with its path,
    // and the empty line returned then fails the caller's check as well.
    const auto firstLine = [](const char* path) {
        QFile f(QStringLiteral(VRX_SOURCE_DIR "/") + QString::fromLatin1(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        return QString::fromUtf8(f.readLine());
    };
    // Date and program version must stand side by side as quoted arguments on the first line of
    // each page.
    for (const char* page : {"packaging/man/VRXTool.1", "packaging/man/vrx-sim.1", "src/logger/vrx-logger.1"})
        EXPECT_TRUE(firstLine(page).contains(QStringLiteral("\"" VRX_RELEASE_DATE "\" \"VRXTool 1.1.0.0\""))) << page;
    QFile metainfo(QStringLiteral(VRX_SOURCE_DIR "/packaging/org.orvelo.vrxtool.metainfo.xml"));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(metainfo.readAll());
    const QRegularExpression release(QStringLiteral("<release version=\"([^\"]+)\" date=\"([^\"]+)\""));
    // match() stops at the first release element, so the newest release has to be listed first in
    // the file. Capture 1 is its version and capture 2 its date.
    const QRegularExpressionMatch newest = release.match(xml);
    ASSERT_TRUE(newest.hasMatch());
    EXPECT_EQ(newest.captured(1), QStringLiteral(VRX_VERSION));
    EXPECT_EQ(newest.captured(2), QStringLiteral(VRX_RELEASE_DATE));
}

TEST(About, IsTheFixedDialogOfTheLayout) {
    TfrmAbout about;
    about.show();
    EXPECT_EQ(about.windowTitle(), "VRX Orvelo");
    EXPECT_EQ(about.size(), QSize(262, 257));
    EXPECT_EQ(about.pos(), QPoint(114, 122));
    // Equal minimum and maximum sizes are what keep the user from resizing the box.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    const Qt::WindowFlags flags = about.windowFlags();
    // The mask joins four hints, so a single one left set fails the check.
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(about.Label1->text(), "VRX Orvelo");
    EXPECT_EQ(about.Label1->font().pixelSize(), 32);
    EXPECT_EQ(about.ProgramIcon->geometry(), QRect(24, 64, 217, 81));
    ASSERT_FALSE(about.ProgramIcon->pixmap().isNull());
    // Lets the picture fill the label's 217 by 81 pixels whatever size the pixmap itself has.
    EXPECT_TRUE(about.ProgramIcon->hasScaledContents());
    for (const QLabel* notice : {about.lblCopyright, about.lblXGrid}) {
        EXPECT_FALSE(notice->text().isEmpty());
        // Keeps both notices whole inside the box when their wording or font changes.
        EXPECT_TRUE(about.rect().contains(notice->geometry())) << notice->objectName().toStdString();
    }
    EXPECT_EQ(about.btnAboutOK->geometry(), QRect(82, 200, 97, 41));
    EXPECT_TRUE(about.btnAboutOK->isDefault());
}

TEST(About, EnterAndTheButtonCloseTheBox) {
    TfrmAbout about;
    about.show();
    // The key goes to the dialog, not the button; QDialog passes Return on to its default button.
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);

    // The first half left the result at Accepted. Without this reset the last check could pass
    // although the mouse click had set nothing.
    about.setResult(QDialog::Rejected);
    about.show();
    QTest::mouseClick(about.btnAboutOK, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(About, ModalShowingReturnsWhenOkIsPressed) {
    TfrmAbout about;
    // exec() blocks in an event loop of its own, so the click is queued beforehand and arrives
    // once that loop runs.
    QTimer::singleShot(0, &about, [&] { about.btnAboutOK->click(); });
    // If the click does not close the box, this ends exec() with Rejected and the check below
    // fails. The box is the timer's context, so the timer dies with it and cannot fire into a
    // later test.
    QTimer::singleShot(10000, &about, [&] { about.reject(); });  // never hang the suite
    EXPECT_EQ(about.exec(), QDialog::Accepted);
}

TEST(Version, TheApplicationCarriesTheVersionAndTheProgramPicture) {
    // Nothing in this test sets either value; both must already be on the application object that
    // main() made.
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.1.0.0");
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

// The icon and the About box's picture are the build's drawings of the one picture, loaded
// from the program, at every size the icon offers.
TEST(Version, IconAndAboutPictureAreTheDrawingAsTheBuildRenderedIt) {
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int side : {16, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
        // QImage counts images of different pixel formats as unequal, so both sides are converted
        // to the same one before comparing.
        const QImage shown = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, programLogoImage({side, side}).convertToFormat(QImage::Format_ARGB32)) << side;
    }
    TfrmAbout about;
    // grab() draws the box without showing it, and showing is what normally puts the version texts
    // in, so they are set by hand.
    about.refreshVersionTexts();
    about.grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/about.png"));  // to look at
    const QPixmap picture = about.ProgramIcon->pixmap();
    // The label scales only while painting; its pixmap keeps the drawing's own size and can be
    // compared pixel by pixel.
    EXPECT_EQ(picture.size(), programLogoSize);
    EXPECT_EQ(picture.toImage().convertToFormat(QImage::Format_ARGB32),
              programLogoImage().convertToFormat(QImage::Format_ARGB32));
}

// --- Reading help files ------------------------------------------------------------------

TEST(ChmFile, ReadsTheProgramHelpFile) {
    // The reader takes the path as bytes, so the QString goes through the encoding Qt uses for
    // file names.
    const auto file = ChmFile::open(QFile::encodeName(programHelpPath()).toStdString());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->contentsPath(), "/toc.hhc");
    EXPECT_EQ(file->defaultTopic(), "/index.html");
    EXPECT_EQ(file->title(), "VRXTool Help");
    const auto index = file->read("index.html");
    ASSERT_TRUE(index);
    EXPECT_NE(index->find("<title>VRXTool Help</title>"), std::string::npos);
    // Page names are found without regard to case and with or without the leading slash; both
    // spellings must return the same bytes.
    EXPECT_EQ(file->read("/INDEX.HTML"), index);
    EXPECT_FALSE(file->read("/no-such-page.html"));
    EXPECT_FALSE(file->contains("/no-such-page.html"));
    // An overlong name has to end as a plain miss, like any other unknown page.
    EXPECT_FALSE(file->read(std::string(600, 'a')));
}

// Every contents entry leads to a page of the file whose title is the entry's name, and
// every link and picture of every page resolves inside the file.
TEST(ChmFile, ProgramHelpHasNoBrokenEntriesOrLinks) {
    const auto file = ChmFile::open(QFile::encodeName(programHelpPath()).toStdString());
    ASSERT_TRUE(file);
    const auto hhc = file->read(file->contentsPath());
    ASSERT_TRUE(hhc);
    const std::vector<HelpTopic> topics = parseHelpContents(*hhc);
    // Guards the loop below, which would pass without checking anything if the parser returned an
    // empty list.
    ASSERT_GE(topics.size(), 7u);
    // Capture 1 is the target up to a '#': href="ports.html#map" gives ports.html, and href="#map"
    // gives an empty target, a link within the page that needs no lookup.
    const QRegularExpression ref(R"((?:href|src)="([^"#]*)[^"]*")");
    for (const HelpTopic& topic : topics) {
        SCOPED_TRACE(topic.local);
        // With a scheme in front QUrl treats the path as absolute, splits off a fragment and can
        // resolve links against the page.
        const QUrl page(QStringLiteral("chm:") + QString::fromStdString(chmInternalPath(topic.local)));
        const auto html = file->read(page.path().toStdString());
        ASSERT_TRUE(html);
        const QString text = QString::fromUtf8(html->data(), qsizetype(html->size()));
        EXPECT_TRUE(text.contains("<title>" + QString::fromStdString(topic.name) + "</title>"));
        for (auto it = ref.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.isEmpty()) continue;
            SCOPED_TRACE(target.toStdString());
            // Relative targets count from the page's own folder: "../a.png" on /sub/p.html is
            // looked up as /a.png.
            EXPECT_TRUE(file->contains(page.resolved(QUrl(target)).path().toStdString()));
        }
    }
}

// The contents lead to a page on each part of the program beyond the panel, the log and the
// setups, and the start page links each of them.
TEST(ChmFile, ProgramHelpCoversEveryPartOfTheProgram) {
    const auto file = ChmFile::open(QFile::encodeName(programHelpPath()).toStdString());
    ASSERT_TRUE(file);
    const auto hhc = file->read(file->contentsPath());
    ASSERT_TRUE(hhc);
    const std::vector<HelpTopic> topics = parseHelpContents(*hhc);
    const auto index = file->read("/index.html");
    ASSERT_TRUE(index);
    // Each pair holds a title exactly as the contents spell it and a phrase that its page must
    // mention. A title renamed in the help has to be renamed here too.
    const std::pair<const char*, const char*> parts[] = {
        {"The Monitor: trend and statistics", "Trend and Statistics"},
        {"Alarms", "View › Alarms..."},
        {"The Ports dialog", "Comm › Ports..."},
        {"Meters on the network", "tcp://host:port"},
        {"Reconnect Automatically", "Comm › Reconnect Automatically"},
        {"vrx-logger: logging without a window", "systemctl enable"},
    };
    for (const auto& [title, mentions] : parts) {
        SCOPED_TRACE(title);
        const auto topic =
            std::find_if(topics.begin(), topics.end(), [&](const HelpTopic& t) { return t.name == title; });
        // An ASSERT, because topic is dereferenced right below and end() must not be.
        ASSERT_NE(topic, topics.end());
        // The contents entry's path is searched for as written, so the start page must link the
        // page in the same spelling.
        EXPECT_NE(index->find("href=\"" + topic->local + "\""), std::string::npos);
        const auto page = file->read("/" + topic->local);
        ASSERT_TRUE(page);
        EXPECT_NE(page->find(mentions), std::string::npos);
    }
}

TEST_F(HelpTest, FilesThatAreNoHelpFileAreRefused) {
    QFile real(programHelpPath());
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray bytes = real.readAll();
    struct Case {
        const char* what;
        QString path;
    };
    // The last case keeps the real file's first 0x60 bytes, so it begins like a help file and has
    // to be refused for what is lacking after them.
    const Case cases[] = {
        {"missing", work.filePath("missing.chm")},
        {"empty", writeFile("empty.chm", {})},
        {"text", writeFile("text.chm", "This is not a help file.\n")},
        {"folder", work.path()},
        {"header only", writeFile("header.chm", bytes.left(0x60))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ChmFile::open(QFile::encodeName(c.path).toStdString()));
    }
}

// chmlib crashes on some damaged files (bad compression parameters, directory entries);
// the reader must survive all of them and either refuse the file or read what it can.
TEST_F(HelpTest, DamagedHelpFilesDoNotCrashTheReader) {
    QFile real(programHelpPath());
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray bytes = real.readAll();
    std::vector<QByteArray> damaged;
    for (const double part : {0.25, 0.5, 0.9}) damaged.push_back(bytes.left(qsizetype(double(bytes.size()) * part)));
    // The fixed seed repeats the same damage in every run, so the index shown by a failure leads
    // back to the same damaged file.
    std::mt19937 random(8);
    for (int i = 0; i < 150; ++i) {
        QByteArray b = bytes;
        // Most of the structure chmlib trusts lies in the first few kilobytes.
        const qsizetype zone = i % 2 ? std::min<qsizetype>(b.size(), 5000) : b.size();
        // Overwrites one to four bytes within the zone: odd rounds stay in the first 5000 bytes,
        // even rounds reach the whole file. Positions may coincide, and a new byte may equal the
        // old one, so a round can leave the file nearly or wholly intact.
        for (unsigned n = 1 + random() % 4; n > 0; --n) b[qsizetype(random() % std::uint32_t(zone))] = char(random());
        damaged.push_back(b);
    }
    // Compression parameters that crash chmlib (a division by zero, a wild read): such a
    // file is refused.
    const qsizetype lzx = bytes.indexOf("LZXC");
    // indexOf() gives -1 when the marker is absent, and the offsets below would then hit unrelated
    // bytes.
    ASSERT_GT(lzx, 0);
    for (const auto& [offset, value] : {std::pair{lzx + 16, '\0'}, std::pair{lzx + 6, '\x8f'}}) {
        // Each value goes into a fresh copy, so each must be refused on its own. The offsets count
        // from the marker and hold wherever the help compiler placed it.
        QByteArray b = bytes;
        b[offset] = value;
        EXPECT_FALSE(ChmFile::open(QFile::encodeName(writeFile("lzx.chm", b)).toStdString())) << offset - lzx;
    }
    int refused = 0;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        const QString path = writeFile("damaged.chm", damaged[i]);
        const auto file = ChmFile::open(QFile::encodeName(path).toStdString());
        // Both outcomes are allowed for a damaged file. Surviving the open call is the first half
        // of the test, reading pages the second.
        if (!file) {
            ++refused;
            continue;
        }
        for (const char* name : {"/index.html", "/toc.hhc", "/setups.html", "/images/meter.png"}) {
            if (const auto page = file->read(name)) {
                // A damaged entry may claim a huge length; whatever is returned must still keep to
                // the reader's limit. A page that cannot be read is no failure.
                EXPECT_LE(page->size(), ChmFile::maxObjectSize);
            }
        }
    }
    // If all 153 files opened, the damage would not have reached anything the reader checks.
    EXPECT_GT(refused, 0);
}

TEST(ChmFile, InternalPathsFromContentsEntries) {
    // Whatever stands before "::" is dropped, a missing leading slash is added, and a fragment
    // stays: "sub/page.html#part" becomes "/sub/page.html#part". A caller that reads the page by
    // this path has to take the fragment off first.
    const std::pair<const char*, const char*> cases[] = {
        {"page.html", "/page.html"},
        {"/page.html", "/page.html"},
        {"sub/page.html#part", "/sub/page.html#part"},
        {"Orvelo Help.chm::/page.html", "/page.html"},
        {"ms-its:Orvelo Help.chm::/sub/p.html", "/sub/p.html"},
        {"", "/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(chmInternalPath(in), out) << in;
}

// --- The viewer --------------------------------------------------------------------------

TEST_F(HelpTest, HelpFileIsFoundInTheProgramFolderFromAnotherWorkingFolder) {
    // A broken file of the same name in the working folder must not be the one used.
    writeFile("Orvelo Help.chm", "decoy");
    // If both folders were the same, finding the file would not show which of them was searched.
    ASSERT_NE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(programHelpFile(), programHelpPath());

    setHelpFile(programHelpFile());
    ASSERT_TRUE(showHelpContents());
    EXPECT_TRUE(recorder.messages.empty());
    ASSERT_TRUE(helpViewer());
    EXPECT_EQ(helpViewer()->fileName(), programHelpPath());
}

TEST_F(HelpTest, InstalledLayoutKeepsTheHelpUnderShare) {
    // prefix/bin/VRXTool finds prefix/share/vrxtool/Orvelo Help.chm; a file beside the
    // program wins; with neither, the path beside the program is the one named.
    if (std::string_view(VRX_EXPECTED_HELP_RELDIR) != "../share/vrxtool")
        GTEST_SKIP() << "built for the data folder " VRX_EXPECTED_HELP_RELDIR;
    // The paths from here on are written out for ../share/vrxtool, which is why a build with
    // another data folder has left the test by now.
    ASSERT_TRUE(QDir(work.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(work.path()).mkpath("share/vrxtool"));
    const QString bin = work.filePath("bin");
    EXPECT_EQ(helpFileIn(bin), bin + "/Orvelo Help.chm");
    // One byte is enough: helpFileIn() picks a path and does not ask whether the file is a
    // readable help file.
    writeFile("share/vrxtool/Orvelo Help.chm", "x");
    EXPECT_EQ(helpFileIn(bin), work.filePath("share/vrxtool/Orvelo Help.chm"));
    writeFile("bin/Orvelo Help.chm", "x");
    EXPECT_EQ(helpFileIn(bin), bin + "/Orvelo Help.chm");
}

TEST_F(HelpTest, InstalledLayoutFollowsTheConfiguredDataFolder) {
    // The folder the build installs the help into (CMAKE_INSTALL_DATADIR, relative to bin),
    // three levels down from the program, so that a fixed "../share" would miss it.
    const QString bin = work.filePath("opt/vrx/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // cleanPath() folds the ".." away, so the result can be compared as text: ../share/vrxtool
    // seen from opt/vrx/bin becomes opt/vrx/share/vrxtool.
    const QString installed = QDir::cleanPath(bin + "/" VRX_EXPECTED_HELP_RELDIR "/Orvelo Help.chm");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installed).path()));
    // Stops before the file is written if the configured folder climbs out of the temporary one.
    ASSERT_TRUE(installed.startsWith(work.path())) << installed.toStdString();
    // writeFile() wants a name relative to work, so the folder and the slash after it are cut off.
    writeFile(installed.mid(work.path().size() + 1), "x");
    EXPECT_EQ(helpFileIn(bin), installed);
}

TEST_F(HelpTest, ProgramFolderWithSpacesAndNonAsciiLetters) {
    const QString dir = work.filePath(QString::fromUtf8("Prüfplatz 2"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // The space and the umlaut must survive the way from QString to the file name bytes the reader
    // opens, and come back unchanged in fileName().
    ASSERT_TRUE(QFile::copy(programHelpPath(), dir + "/Orvelo Help.chm"));
    setHelpFile(helpFileIn(dir));
    ASSERT_TRUE(showHelpContents());
    EXPECT_EQ(helpViewer()->fileName(), dir + "/Orvelo Help.chm");
    EXPECT_EQ(helpViewer()->currentPage(), "/index.html");
}

TEST_F(HelpTest, ViewerOpensAtTheContentsWithThePageTitles) {
    setHelpFile(programHelpFile());
    ASSERT_TRUE(showHelpContents());
    THelpViewer* viewer = helpViewer();
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "VRXTool Help");
    EXPECT_EQ(
        treeTexts(viewer->tvContents),
        QStringList({"VRXTool Help", "  Getting started", "  Choosing a port", "  The front panel and its units",
                     "  Logging readings", "  The setup editor and setup files", "  The Monitor: trend and statistics",
                     "  Alarms", "  The Ports dialog", "  Meters on the network", "  Reconnect Automatically",
                     "  vrx-logger: logging without a window", "  Troubleshooting"}));
    EXPECT_EQ(viewer->currentPage(), "/index.html");
    EXPECT_TRUE(viewer->browser->toPlainText().contains("VRXTool works beside the VRX"));
    EXPECT_EQ(viewer->tvContents->currentItem()->text(0), "VRXTool Help");

    // The page's picture and style sheet come out of the help file.
    const QVariant picture = viewer->browser->loadResource(QTextDocument::ImageResource, QUrl("images/meter.png"));
    // Decoding the bytes and comparing the size shows that the whole picture came through, not
    // just some data.
    EXPECT_EQ(QImage::fromData(picture.toByteArray()).size(), QSize(415, 212));
    EXPECT_TRUE(viewer->browser->loadResource(QTextDocument::StyleSheetResource, QUrl("help.css"))
                    .toString()
                    .contains("font-family"));

    // Asking again shows the same viewer, on the page the user had reached.
    viewer->tvContents->setCurrentItem(viewer->tvContents->topLevelItem(0)->child(1));
    emit viewer->tvContents->itemActivated(viewer->tvContents->currentItem(), 0);
    EXPECT_EQ(viewer->currentPage(), "/ports.html");
    // Hiding keeps the viewer object and its page, which is what the checks on the same pointer
    // and page below rely on.
    viewer->hide();
    ASSERT_TRUE(showHelpContents());
    EXPECT_EQ(helpViewer(), viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->currentPage(), "/ports.html");
}

TEST_F(HelpTest, LinksBetweenPagesAndEightBitPagesWork) {
    setHelpFile(QStringLiteral(VRX_HELP_FIXTURE));
    ASSERT_TRUE(showHelpContents());
    THelpViewer* viewer = helpViewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->windowTitle(), "Fixture Help");
    // The sitemap is Latin-1; its names are shown as such.
    EXPECT_EQ(treeTexts(viewer->tvContents), QStringList({"First", "  Second \u00b5W", "  Third & last"}));
    EXPECT_EQ(viewer->currentPage(), "/first.html");
    EXPECT_TRUE(viewer->browser->toPlainText().contains("First page 5 \u00b5W"));

    struct Step {
        const char* link;
        const char* page;
        const char* text;
        const char* item;
    };
    // The order matters, as each link is relative to the page the step before reached: third.html
    // from /sub/second.html leads to /sub/third.html, and ../first.html from there to /first.html.
    const Step steps[] = {
        {"sub/second.html", "/sub/second.html", "Second page 7 \u00b5W", "Second \u00b5W"},  // declared Latin-1
        {"third.html", "/sub/third.html", "Third page 9 \u00b5W", "Third & last"},           // undeclared 8-bit
        {"../first.html", "/first.html", "First page 5 \u00b5W", "First"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.link);
        // Sends the link as a page would write it, so resolving it against the current page is
        // left to the viewer.
        emit viewer->browser->anchorClicked(QUrl(QString::fromUtf8(s.link)));
        EXPECT_EQ(viewer->currentPage(), s.page);
        EXPECT_TRUE(viewer->browser->toPlainText().contains(QString::fromUtf8(s.text)))
            << viewer->browser->toPlainText().toStdString();
        // The contents tree must follow the page, so that the marked entry is the one being read.
        ASSERT_TRUE(viewer->tvContents->currentItem());
        EXPECT_EQ(viewer->tvContents->currentItem()->text(0), QString::fromUtf8(s.item));
    }
    // Links out of the help file do not replace the page.
    emit viewer->browser->anchorClicked(QUrl("file:///etc/passwd"));
    EXPECT_EQ(viewer->currentPage(), "/first.html");

    // Back and forward walk the pages visited; Contents returns to the first page.
    EXPECT_FALSE(viewer->actForward->isEnabled());
    ASSERT_TRUE(viewer->actBack->isEnabled());
    // The pages visited are first, second, third and first again, so one step back is third. Had
    // the refused file link been recorded, this step would still show first.
    viewer->actBack->trigger();
    EXPECT_EQ(viewer->currentPage(), "/sub/third.html");
    viewer->actBack->trigger();
    EXPECT_EQ(viewer->currentPage(), "/sub/second.html");
    ASSERT_TRUE(viewer->actForward->isEnabled());
    viewer->actForward->trigger();
    EXPECT_EQ(viewer->currentPage(), "/sub/third.html");
    // Triggered from the middle of the history, so neither Back nor Forward could have led to the
    // first page in one step.
    viewer->actHome->trigger();
    EXPECT_EQ(viewer->currentPage(), "/first.html");
    EXPECT_TRUE(viewer->browser->toPlainText().contains(QString::fromUtf8("First page 5 \u00b5W")));
}

TEST_F(HelpTest, CloseStepClosesTheViewerOnlyForTheProgramsOwnHelpFile) {
    setHelpFile(programHelpFile());
    ASSERT_TRUE(showHelpContents());
    // A QPointer turns null when its object is destroyed, so the check after the close step tells
    // a deleted viewer from a hidden one. No event loop runs in between, so the deletion has to
    // happen within the call.
    QPointer<THelpViewer> viewer = helpViewer();
    helpCloseStep();
    EXPECT_FALSE(viewer);
    EXPECT_FALSE(helpViewer());
    helpCloseStep();  // nothing open: no effect

    setHelpFile(QStringLiteral(VRX_HELP_FIXTURE));
    ASSERT_TRUE(showHelpContents());
    helpCloseStep();
    // The fixture is not the program's own help file, so the close step leaves its viewer open;
    // TearDown() ends it.
    EXPECT_TRUE(helpViewer());
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(HelpTest, MissingOrUnreadableHelpFileGivesAMessageAndNoViewer) {
    const QString cases[] = {
        work.filePath("Orvelo Help.chm"),  // missing
        writeFile("broken.chm", QByteArray(4096, '\x07')),
        work.path(),
        QString(),
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        // Cleared in each round, so that the count of one below belongs to this path alone.
        recorder.messages.clear();
        setHelpFile(path);
        EXPECT_FALSE(showHelpContents());
        EXPECT_FALSE(helpViewer());
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].caption, "VRXTool Help");
        EXPECT_NE(recorder.messages[0].text.find(path.toStdString()), std::string::npos);
    }
    // A viewer already open on another file stays as it was.
    setHelpFile(programHelpFile());
    ASSERT_TRUE(showHelpContents());
    THelpViewer* viewer = helpViewer();
    recorder.messages.clear();
    setHelpFile(work.filePath("gone.chm"));
    EXPECT_FALSE(showHelpContents());
    // The failed call must neither replace nor close the open viewer, though it still tells the
    // user once.
    EXPECT_EQ(helpViewer(), viewer);
    EXPECT_EQ(recorder.messages.size(), 1u);
}

TEST_F(HelpTest, OpenHelpDoesNotKeepTheProgramRunning) {
    // Stands in for the main window. Qt ends the event loop when the last window closes, and a
    // visible help viewer would normally count as one, so it has to be exempt for exec() to return
    // here.
    QWidget mainWindow;
    mainWindow.show();
    setHelpFile(programHelpFile());
    ASSERT_TRUE(showHelpContents());
    bool timedOut = false;
    QTimer::singleShot(0, &mainWindow, [&] { mainWindow.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 1 and the flag both mark a loop that had to be stopped. The guard is a local
    // timer, so it ends with the test and cannot fire once the variables it refers to are gone.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

// --- Wired into the main window ----------------------------------------------------------

TEST_F(HelpTest, ProgramSetsItsOwnHelpFileAndClosingItClosesTheViewer) {
    QString helpAtStart;
    bool viewerShown = false;
    QPointer<THelpViewer> viewer;
    const int code = runProgram([&] {
        createForms();
        // Queued so that it runs inside the program's event loop. The values are noted there and
        // checked after runProgram() returns, when the viewer should be gone.
        QTimer::singleShot(0, [&] {
            helpAtStart = helpFile();
            frmMain->VRXToolHelp1->trigger();
            viewer = helpViewer();
            // The pointer is tested first, as it is null if the help did not open. The one
            // top-level item shows that the contents were loaded too.
            viewerShown = viewer && viewer->isVisible() && viewer->tvContents->topLevelItemCount() == 1;
            frmMain->Exit1->trigger();
        });
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });  // never hang the suite
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(helpAtStart, programHelpPath());
    EXPECT_TRUE(viewerShown);
    EXPECT_FALSE(viewer);
    // Other messages may well arrive while the main window is up; only one from the help would be
    // a failure.
    for (const Message& m : recorder.messages) EXPECT_NE(m.caption, "VRXTool Help") << m.text;
}

TEST_F(HelpTest, AboutItemShowsTheVersionTextsModally) {
    createForms();
    aboutForm()->lblVersion->setText("Version: X.X.X.X");
    aboutForm()->lblDate->setText("XX/XX/XXXX");
    QString version;
    QString date;
    bool shown = false;
    QPoint place;
    // About1 blocks until the box closes, so everything to be checked is read from inside, by a
    // timer queued beforehand. The click comes last in it, because it lets the trigger below
    // return.
    QTimer::singleShot(0, aboutForm(), [&] {
        shown = aboutForm()->isVisible() && aboutForm()->isModal();
        // Opened over the main window, the box still keeps its own place on the screen.
        place = aboutForm()->pos();
        version = aboutForm()->lblVersion->text();
        date = aboutForm()->lblDate->text();
        aboutForm()->btnAboutOK->click();
    });
    // Should the click fail to close the box, rejecting it lets the trigger return, and the check
    // for Accepted then fails.
    QTimer::singleShot(10000, aboutForm(), [] { aboutForm()->reject(); });
    frmMain->About1->trigger();  // returns when the box has closed
    EXPECT_TRUE(shown);
    EXPECT_FALSE(aboutForm()->isVisible());
    EXPECT_EQ(aboutForm()->result(), QDialog::Accepted);
    EXPECT_EQ(version, "Version 1.1.0.0");
    EXPECT_EQ(date, "6/29/2001");
    EXPECT_EQ(place, QPoint(114, 122));
    // This test made the forms itself, and the fixture's TearDown() only puts the help back, so
    // they are destroyed here.
    destroyForms();
}

}  // namespace
}  // namespace vrx

int main(int argc, char** argv) {
    // Has to come before the Application, as Qt picks its platform plugin while that object is
    // built. A value set from outside wins, so the tests can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until all tests are done: widgets cannot be made without it, and programHelpPath()
    // asks it for the program's folder.
    vrx::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
