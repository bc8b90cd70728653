// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/HelpViewer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QSplitter>
#include <QStringDecoder>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "base/Messages.h"
#include "help/ChmFile.h"
#include "help/HelpContents.h"

#ifndef VRX_HELP_INSTALL_RELDIR
#error "VRX_HELP_INSTALL_RELDIR must be defined by the build (the help folder relative to bin/)"
#endif

namespace vrx {

namespace {

// Item data slot for the topic's page, with its anchor, as a path inside the help file. Headings
// leave it unset.
constexpr int pageRole = Qt::UserRole;
// Marks a URL as leading into the help file; loadResource and browserAnchorClicked decide by it.
const QString chmScheme = QStringLiteral("chm");

// Help files carry 8-bit text: UTF-8 when it is valid UTF-8, otherwise Latin-1.
QString helpText(const std::string& bytes) {
    // Latin-1 gives every byte a character, so the fallback cannot fail. A lone byte B5, for
    // instance, is not valid UTF-8 and is read as the micro sign.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

// A page's own <meta charset> decides; undeclared pages are read as helpText does.
QString pageText(const std::string& bytes) {
    // The Latin-1 fallback serves both a charset that Qt has no decoder for and bytes that do not
    // fit the one chosen.
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder decoder = QStringDecoder::decoderForHtml(view);
    if (decoder.isValid()) {
        QString text = decoder(view);
        if (!decoder.hasError()) return text;
    }
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

// The anchor is split off by hand, since setPath would take '#' as part of the path:
// "/setups.html#files" gives the path "/setups.html" and the fragment "files". DecodedMode keeps a
// '%' in a name as a plain character.
QUrl pageUrl(const QString& internalPath) {
    QUrl url;
    url.setScheme(chmScheme);
    const qsizetype hash = internalPath.indexOf(QLatin1Char('#'));
    url.setPath(hash < 0 ? internalPath : internalPath.left(hash), QUrl::DecodedMode);
    if (hash >= 0) url.setFragment(internalPath.mid(hash + 1), QUrl::DecodedMode);
    return url;
}

QString& applicationHelpFile() {
    static QString path;
    return path;
}

// The QPointer turns null by itself when the viewer is deleted, so the functions below can test it
// at any time.
QPointer<THelpViewer>& viewerRef() {
    static QPointer<THelpViewer> viewer;
    return viewer;
}

}  // namespace

THelpBrowser::THelpBrowser(QWidget* parent) : QTextBrowser(parent) {
    // The pages are written for a light page (their style sheet sets dark text, light
    // shading): under a dark desktop theme the page stays light, as a printed one would.
    QPalette paper = palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, QColor(0x1c, 0x1f, 0x23));
    paper.setColor(QPalette::Link, QColor(0x0b, 0x5c, 0xad));
    paper.setColor(QPalette::LinkVisited, QColor(0x5b, 0x3a, 0x9a));
    setPalette(paper);
    // Links take their colour from the application's palette when a page is read, not from
    // this one: the pages get the paper's link colour through the default style sheet.
    document()->setDefaultStyleSheet(QStringLiteral("a { color: #0b5cad; }"));
    // Links are followed by the viewer, which knows which ones lead into the help file.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// Qt calls this for the page itself and for the style sheets and pictures it names. An empty
// result means not found, which is also the answer while no help file is set.
QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
    if (!file_) return {};
    // Names inside a page are mostly relative and are resolved against the page shown. Anything
    // that does not end up under the chm scheme is not loaded.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (url.scheme() != chmScheme) return {};
    const std::optional<std::string> bytes = file_->read(url.path(QUrl::FullyDecoded).toStdString());
    if (!bytes) return {};
    switch (type) {
        case QTextDocument::HtmlResource: return pageText(*bytes);
        case QTextDocument::StyleSheetResource: return helpText(*bytes);
        // Pictures go back as raw bytes, which Qt decodes.
        default: return QByteArray(bytes->data(), qsizetype(bytes->size()));
    }
}

THelpViewer::THelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("VRXTool Help"));
    // The program's picture, which the application object carries.
    setWindowIcon(QGuiApplication::windowIcon());
    // The viewer never keeps the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    tvContents = new QTreeWidget(splitter);
    tvContents->setObjectName(QStringLiteral("tvContents"));
    tvContents->setHeaderHidden(true);
    tvContents->setColumnCount(1);
    browser = new THelpBrowser(splitter);
    browser->setObjectName(QStringLiteral("browser"));
    splitter->addWidget(tvContents);
    splitter->addWidget(browser);
    // Extra width goes to the page when the window grows; the contents keep theirs.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 560});

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tbHelp"));
    actBack = tools->addAction(QStringLiteral("Back"), browser, &QTextBrowser::backward);
    actForward = tools->addAction(QStringLiteral("Forward"), browser, &QTextBrowser::forward);
    actHome = tools->addAction(QStringLiteral("Contents"), this, [this] {
        const QString home = homePage();
        if (!home.isEmpty()) browser->setSource(pageUrl(home), QTextDocument::HtmlResource);
        tvContents->setFocus();
    });
    actBack->setShortcut(QKeySequence::Back);
    actForward->setShortcut(QKeySequence::Forward);
    // The signals connected below report changes only, so the starting state, with no history, is
    // set here.
    actBack->setEnabled(false);
    actForward->setEnabled(false);
    connect(browser, &QTextBrowser::backwardAvailable, actBack, &QAction::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, actForward, &QAction::setEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(splitter);
    resize(820, 600);

    // Both signals are needed: itemActivated brings the keyboard, and itemClicked a single click
    // on desktops that activate on a double click.
    connect(tvContents, &QTreeWidget::itemActivated, this, &THelpViewer::tvContentsItemActivated);
    connect(tvContents, &QTreeWidget::itemClicked, this, &THelpViewer::tvContentsItemActivated);
    connect(browser, &QTextBrowser::anchorClicked, this, &THelpViewer::browserAnchorClicked);
    connect(browser, &QTextBrowser::sourceChanged, this, &THelpViewer::browserSourceChanged);
}

THelpViewer::~THelpViewer() = default;

// The new file is opened before anything is touched, so on failure the viewer keeps its present
// file, page and contents.
bool THelpViewer::openFile(const QString& path) {
    std::unique_ptr<ChmFile> file = ChmFile::open(QFile::encodeName(path).toStdString());
    if (!file) return false;
    // The browser is given a plain pointer to the file that file_ owns. It must let go before
    // file_ is replaced, which deletes the old ChmFile.
    browser->setHelpFile(nullptr);
    browser->clear();
    browser->clearHistory();
    file_ = std::move(file);
    fileName_ = path;
    // Makes the next showContents load the new file's home page.
    shownOnce_ = false;
    browser->setHelpFile(file_.get());
    setWindowTitle(file_->title().empty() ? QStringLiteral("VRXTool Help") : helpText(file_->title()));
    fillContents();
    return true;
}

// Needs file_ to be set. A file without a readable sitemap leaves the tree empty, and the viewer
// still works through the default topic.
void THelpViewer::fillContents() {
    tvContents->clear();
    if (file_->contentsPath().empty()) return;
    const std::optional<std::string> hhc = file_->read(file_->contentsPath());
    if (!hhc) return;
    std::vector<QTreeWidgetItem*> parents;  // the last item at each depth
    for (const HelpTopic& topic : parseHelpContents(*hhc)) {
        // Cuts the chain back to this topic's ancestors. With depths 0, 1, 1 the third topic
        // leaves only the first in the list and becomes a sibling of the second. parseHelpContents
        // goes at most one level deeper at a time, so resize never adds null parents.
        parents.resize(std::size_t(topic.depth));
        QTreeWidgetItem* item = parents.empty() ? new QTreeWidgetItem(tvContents) : new QTreeWidgetItem(parents.back());
        item->setText(0, helpText(topic.name));
        if (!topic.local.empty()) item->setData(0, pageRole, helpText(chmInternalPath(topic.local)));
        parents.push_back(item);
    }
    tvContents->expandAll();
}

// The home page is loaded once per opened file; later calls bring the window back with the page
// the user left.
void THelpViewer::showContents() {
    if (file_ && !shownOnce_) {
        shownOnce_ = true;
        const QString first = homePage();
        if (!first.isEmpty()) browser->setSource(pageUrl(first), QTextDocument::HtmlResource);
    }
    show();
    // show() alone does not bring forward a window that is already visible behind others.
    raise();
    activateWindow();
    tvContents->setFocus();
}

// The file's default topic, if that page is really stored, otherwise the first contents entry with
// a page. The tree must be filled before this is called. Empty when neither gives a page.
QString THelpViewer::homePage() const {
    if (!file_) return {};
    const QString topic = helpText(file_->defaultTopic());
    if (!topic.isEmpty() && file_->contains(pageUrl(topic).path().toStdString())) return topic;
    for (QTreeWidgetItemIterator it(tvContents); *it; ++it) {
        const QString page = (*it)->data(0, pageRole).toString();
        if (!page.isEmpty()) return page;
    }
    return {};
}

QString THelpViewer::currentPage() const { return browser->source().path(QUrl::FullyDecoded); }

void THelpViewer::tvContentsItemActivated(QTreeWidgetItem* item) {
    // Headings have no page, so choosing one leaves the browser as it is.
    const QString page = item ? item->data(0, pageRole).toString() : QString();
    if (!page.isEmpty()) browser->setSource(pageUrl(page), QTextDocument::HtmlResource);
}

// Relative links, a bare "#anchor" among them, are resolved against the current page and so stay
// in the help file. Web and mail addresses go to the desktop's own programs; links of other
// schemes do nothing.
void THelpViewer::browserAnchorClicked(const QUrl& url) {
    const QUrl target = url.isRelative() ? browser->source().resolved(url) : url;
    if (target.scheme() == chmScheme) {
        browser->setSource(target, QTextDocument::HtmlResource);
    } else if (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https") ||
               target.scheme() == QLatin1String("mailto")) {
        QDesktopServices::openUrl(target);
    }
}

void THelpViewer::browserSourceChanged(const QUrl& url) {
    // Keep the contents in step with the page, whichever way it was reached.
    const QString page = url.path(QUrl::FullyDecoded);
    for (QTreeWidgetItemIterator it(tvContents); *it; ++it) {
        // Compared without anchors and without regard to case, as ChmFile looks pages up. If no
        // entry matches, the selection stays where it was.
        const QString itemPage = pageUrl((*it)->data(0, pageRole).toString()).path(QUrl::FullyDecoded);
        if (itemPage.compare(page, Qt::CaseInsensitive) == 0) {
            // Selecting from code emits neither itemActivated nor itemClicked, so this does not
            // load a page again.
            tvContents->setCurrentItem(*it);
            return;
        }
    }
}

// A help file beside the program wins over the installed one. With neither there, the path beside
// the program is returned all the same, so callers must expect the file to be missing.
QString helpFileIn(const QString& programDir) {
    const QString beside = programDir + QLatin1Char('/') + QLatin1String(helpFileName);
    if (QFileInfo::exists(beside)) return beside;
    const QString shared =
        QDir::cleanPath(programDir + QLatin1String("/" VRX_HELP_INSTALL_RELDIR "/") + QLatin1String(helpFileName));
    if (QFileInfo::exists(shared)) return shared;
    return beside;
}

// Needs the application object, which knows the program's folder.
QString programHelpFile() { return helpFileIn(QCoreApplication::applicationDirPath()); }

// Only stores the path. A viewer already open keeps its file until showHelpContents finds that the
// names differ.
void setHelpFile(const QString& path) { applicationHelpFile() = path; }

QString helpFile() { return applicationHelpFile(); }

bool showHelpContents() {
    const QString path = helpFile();
    QPointer<THelpViewer>& viewer = viewerRef();
    // Closing the window only hides it, so the viewer is usually still there and comes back with
    // its page and history.
    if (viewer && viewer->fileName() == path) {
        viewer->showContents();
        return true;
    }
    // The new viewer is filled before the old one goes: if the file cannot be opened, the fresh
    // one is dropped and the old one stays.
    auto fresh = std::make_unique<THelpViewer>();
    if (path.isEmpty() || !fresh->openFile(path)) {
        showMessage("The help file \"" + path.toStdString() + "\" is missing or cannot be read.", "VRXTool Help");
        return false;
    }
    delete viewer.data();
    // The viewer has no parent, so from here on it lives until this function replaces it or
    // helpQuit deletes it.
    viewer = fresh.release();
    viewer->showContents();
    return true;
}

// Deleting the viewer clears the shared pointer too, so a second call does nothing.
void helpQuit() {
    QPointer<THelpViewer>& viewer = viewerRef();
    if (!viewer) return;
    viewer->close();
    delete viewer.data();
}

// Closes the viewer only while the program's own help file is set; with another file chosen
// through setHelpFile it stays open.
void helpCloseStep() {
    if (helpFile() == programHelpFile()) helpQuit();
}

// Null until help is first shown, and again after helpQuit.
THelpViewer* helpViewer() { return viewerRef().data(); }

}  // namespace vrx
