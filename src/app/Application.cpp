#include "app/Application.h"

#include "app/Forms.h"
#include "app/HelpViewer.h"
#include "app/Logo.h"
#include "app/Messages.h"
#include "app/Version.h"

#include <string>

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

void showCurrentException() {
    std::string text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = exceptionText(e);
    } catch (...) {
        text = "An unexpected error occurred.";
    }
    showMessage(text, applicationTitle);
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
