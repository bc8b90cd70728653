// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up reference: a program of its own that links Qt Widgets only, showing a main
// window of VRXTool's size with a menu bar of its menus and items ("--no-menu-bar": nothing
// in it). bench_startup times it beside the program.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <cstring>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    const bool menuBar = !(argc > 1 && std::strcmp(argv[1], "--no-menu-bar") == 0);
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(419, 451);
    if (menuBar) {
        const std::vector<std::pair<const char*, std::vector<const char*>>> menus = {
            {"&File", {"E&xit"}},
            {"&Logging", {"&Active?", "", "F&requency...", "L&og File..."}},
            {"&Comm", {"COM&1", "COM&2", "COM&3", "COM&4"}},
            {"&Help", {"&VRXTool Help", "", "A&bout"}}};
        for (const auto& [title, items] : menus) {
            QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
            for (const char* item : items) {
                if (*item)
                    menu->addAction(QString::fromLatin1(item))->setCheckable(true);
                else
                    menu->addSeparator();
            }
        }
    }
    window.show();
    return QApplication::exec();
}
