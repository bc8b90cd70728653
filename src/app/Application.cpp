#include "app/Application.h"

#include "app/Forms.h"
#include "app/HelpViewer.h"
#include "app/Logo.h"
#include "app/Messages.h"
#include "app/Version.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

namespace vrx {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(applicationTitle));
    setApplicationVersion(QString::fromLatin1(versionNumber.data(), qsizetype(versionNumber.size())));
    setWindowIcon(programIcon());
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
    }
}

std::string exceptionText(const std::exception& e) {
    std::string text = e.what();
    // As the standard box always did: a full stop unless the text already ends in punctuation.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

namespace {
// A handler that throws on every timer tick would otherwise open box after box, each inside
// the previous one's event loop, until the stack runs out. While one error box is open, new
// errors wait their turn (each text once) and follow when it closes.
constexpr std::size_t maxWaitingErrors = 16;
bool errorBoxOpen = false;
std::deque<std::string> waitingErrors;
}  // namespace

void showCurrentException() {
    std::string text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = exceptionText(e);
    } catch (...) {
        text = "An unexpected error occurred.";
    }
    if (errorBoxOpen) {
        if (waitingErrors.size() < maxWaitingErrors &&
            std::find(waitingErrors.begin(), waitingErrors.end(), text) == waitingErrors.end())
            waitingErrors.push_back(std::move(text));
        return;
    }
    errorBoxOpen = true;
    struct Closed {
        ~Closed() {
            errorBoxOpen = false;
            waitingErrors.clear();
        }
    } closed;
    showMessage(text, applicationTitle);
    while (!waitingErrors.empty()) {
        const std::string next = std::move(waitingErrors.front());
        waitingErrors.pop_front();
        showMessage(next, applicationTitle);
    }
}

int runProgram(const std::function<void()>& createWindows) {
    try {
        setHelpFile(QString());
        if (createWindows)
            createWindows();
        else
            createForms();
        const int code = QApplication::exec();
        destroyForms();
        return code;
    } catch (...) {
        showCurrentException();
    }
    try {
        destroyForms();
    } catch (...) {
        // Already ending: the first error has been shown.
    }
    return 0;
}

}  // namespace vrx
