// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
// The save dialogs' folder check: a file name in a folder that does not exist is refused
// with a message naming that folder; anything else passes.
#include "base/Folders.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vrx {
namespace {

TEST(MissingFolderMessage, NamesAFolderThatDoesNotExist) {
    std::string tmpl = ::testing::TempDir() + "folders-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/file") << "x";

    struct Case {
        std::string path;
        std::string message;  // empty: accepted
    } const cases[] = {
        {dir + "/new.txt", ""},
        {dir + "/file", ""},
        {dir, ""},  // a folder: the dialog goes into it
        {dir + "/missing/new.txt", "The folder \"" + dir + "/missing\" does not exist."},
        {dir + "/missing/deeper/new.txt", "The folder \"" + dir + "/missing/deeper\" does not exist."},
        {dir + "/file/new.txt", "The folder \"" + dir + "/file\" does not exist."},  // a file is no folder
        {"/new.txt", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(missingFolderMessage(c.path), c.message) << c.path;

    // A relative name is taken from the working folder.
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    EXPECT_EQ(missingFolderMessage("new.txt"), "");
    EXPECT_EQ(missingFolderMessage("nowhere/new.txt"), "The folder \"" + dir + "/nowhere\" does not exist.");
    ASSERT_EQ(::chdir(previous), 0);
    std::free(previous);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace vrx
