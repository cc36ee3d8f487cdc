#include "platform/paths.h"

#include <gtest/gtest.h>

#include "common/file_name.h"

using namespace vok;

struct SettingsPlaceCase {
    const char* programDirectory;
    bool writable;
    const char* xdg;
    const char* home;
    const char* expected;
};

TEST(SettingsFile, PortableBesideProgramInstalledUnderConfigurationDirectory) {
    const SettingsPlaceCase cases[] = {
        {"/home/ann/vok", true, nullptr, "/home/ann", "/home/ann/vok/vok.ini"},
        {"/home/ann/vok", false, nullptr, "/home/ann", "/home/ann/.config/vok/vok.ini"},
        {"/home/ann/vok", false, "/tmp/cfg", "/home/ann", "/tmp/cfg/vok/vok.ini"},
        // Root can write to /usr/bin, but an installed program never keeps files there.
        {"/usr/bin", true, nullptr, "/root", "/root/.config/vok/vok.ini"},
        {"/opt/vok/bin", true, "/x", "/root", "/x/vok/vok.ini"},
        {"/usrlocal", true, nullptr, "/root", "/usrlocal/vok.ini"},
        // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
        {"/usr/bin", false, "cfg", "/home/ann", "/home/ann/.config/vok/vok.ini"},
        {"/usr/bin", false, nullptr, nullptr, "/usr/bin/vok.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programDirectory);
        EXPECT_EQ(settingsFileFor(c.programDirectory, c.writable, c.xdg, c.home), c.expected);
    }
}

TEST(FileNamePart, TakesTheTextAfterTheLastSeparatorOfEitherKind) {
    EXPECT_EQ(fileNamePart("/data/site 1/probe.s1p"), "probe.s1p");
    EXPECT_EQ(fileNamePart("C:\\soil\\site1.zav"), "site1.zav");
    EXPECT_EQ(fileNamePart("a\\b/c.s1p"), "c.s1p");
    EXPECT_EQ(fileNamePart("plain.s1p"), "plain.s1p");
}
