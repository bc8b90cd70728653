#pragma once
// The application object and the program's start-up. An exception that escapes an event
// handler is shown in the standard error box and the program goes on; one that escapes
// start-up is shown and the program ends with exit code 0.

#include <QApplication>

#include <exception>
#include <functional>

namespace vrx {

// Caption of the standard error box.
inline constexpr char applicationTitle[] = "VRXTool";

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The standard error box for the exception being handled (call inside a catch block):
// its text, with a closing full stop, under the application's title.
void showCurrentException();
// Calls handler(); an exception it throws is shown in the standard error box here. For
// handlers connected to signals of widgets and actions: Qt's GUI code between the signal and
// the handler is built without exception support, so an exception must not unwind through
// it (it would skip that code's clean-up). notify() stays the backstop for everything else.
template <class Handler>
void runHandler(Handler&& handler) {
    try {
        handler();
    } catch (...) {
        showCurrentException();
    }
}

// The text the standard error box shows for an exception.
std::string exceptionText(const std::exception& e);

// Start-up once the application object exists: the help file name is emptied, the windows
// are created (createForms unless told otherwise) and the event loop runs until the main
// window closes; then the windows are destroyed. Returns the exit code.
int runProgram(const std::function<void()>& createWindows = {});

}  // namespace vrx
