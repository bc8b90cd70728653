// VRXTool: the program's entry point.
#include "app/Application.h"
#include "app/QtMessages.h"

int main(int argc, char** argv) {
    vrx::Application app(argc, argv);
    vrx::installQtMessageSink();
    return vrx::runProgram();
}
