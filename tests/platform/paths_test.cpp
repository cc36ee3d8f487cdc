#include "platform/paths.h"

#include <gtest/gtest.h>

#include "common/file_name.h"

using namespace vok;

struct SettingsPlaceCase {
    const char* programDirectory;
    bool portableFileThere;
    const char* xdg;
    const char* home;
    const char* expected;
};

TEST(SettingsFile, BesideAPortableCopyElseUnderTheConfigurationDirectory) {
    const SettingsPlaceCase cases[] = {
        {"/home/ann/vok", true, nullptr, "/home/ann", "/home/ann/vok/vok.ini"},
        {"/home/ann/vok", true, "/tmp/cfg", "/home/ann", "/home/ann/vok/vok.ini"},
        // A folder the user may write is no portable copy without its vok.ini.
        {"/home/ann/vok", false, nullptr, "/home/ann", "/home/ann/.config/vok/vok.ini"},
        {"/home/ann/vok", false, "/tmp/cfg", "/home/ann", "/tmp/cfg/vok/vok.ini"},
        // An installed program never keeps files beside itself, even when
        // root finds (or could write) a vok.ini there.
        {"/usr/bin", true, nullptr, "/root", "/root/.config/vok/vok.ini"},
        {"/usr/bin", false, nullptr, "/root", "/root/.config/vok/vok.ini"},
        {"/opt/vok/bin", true, "/x", "/root", "/x/vok/vok.ini"},
        {"/usrlocal", true, nullptr, "/root", "/usrlocal/vok.ini"},
        // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
        {"/usr/bin", false, "cfg", "/home/ann", "/home/ann/.config/vok/vok.ini"},
        // No place of the user's: no settings file at all.
        {"/usr/bin", false, nullptr, nullptr, ""},
        {"/usr/bin", true, nullptr, "", ""},
        {"/home/ann/vok", false, nullptr, nullptr, ""},
        {"/home/ann/vok", true, nullptr, nullptr, "/home/ann/vok/vok.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.programDirectory) +
                     (c.portableFileThere ? " with" : " without") + " vok.ini");
        EXPECT_EQ(settingsFileFor(c.programDirectory, c.portableFileThere, c.xdg, c.home),
                  c.expected);
    }
}

TEST(FileNamePart, TakesTheTextAfterTheLastSeparatorOfEitherKind) {
    EXPECT_EQ(fileNamePart("/data/site 1/probe.s1p"), "probe.s1p");
    EXPECT_EQ(fileNamePart("C:\\soil\\site1.zav"), "site1.zav");
    EXPECT_EQ(fileNamePart("a\\b/c.s1p"), "c.s1p");
    EXPECT_EQ(fileNamePart("plain.s1p"), "plain.s1p");
}
