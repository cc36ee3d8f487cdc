// createNewFile: the safe save of a numbered sweep, which never replaces a
// file, not even one that appears while the new contents are written.
#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/test_files.h"

using namespace vok;

namespace {

struct Content {
    std::string text;
    std::string intruder;  // a file written at this path while the content is written
};

int writeContent(int descriptor, const void* data) {
    const Content& content = *static_cast<const Content*>(data);
    if (!content.intruder.empty()) writeFileText(content.intruder, "theirs");
    return writeFully(descriptor, content.text.data(), content.text.size());
}

TEST(RegularFile, ANewFileIsCreatedButNothingThatExistsIsReplaced) {
    TempDir dir;
    ReplaceFailure failure;
    Content content{"ours", ""};
    ASSERT_EQ(createNewFile(dir.file("a.s1p"), writeContent, &content, Durability::Kept, failure),
              ReplaceOutcome::Replaced);
    EXPECT_EQ(readFileText(dir.file("a.s1p")), "ours");

    // A file, or one that a link names, is there already.
    writeFileText(dir.file("b.s1p"), "kept");
    ASSERT_EQ(::symlink("b.s1p", dir.file("c.s1p").c_str()), 0);
    content.text = "new";
    for (const char* name : {"a.s1p", "c.s1p"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(createNewFile(dir.file(name), writeContent, &content, Durability::Kept, failure),
                  ReplaceOutcome::Failed);
        EXPECT_EQ(failure.error, EEXIST);
        EXPECT_STREQ(failure.action, "create");
    }
    EXPECT_EQ(readFileText(dir.file("a.s1p")), "ours");
    EXPECT_EQ(readFileText(dir.file("b.s1p")), "kept");

    // Another program takes the name while the contents are written.
    content.intruder = dir.file("d.s1p");
    EXPECT_EQ(createNewFile(dir.file("d.s1p"), writeContent, &content, Durability::Kept, failure),
              ReplaceOutcome::Failed);
    EXPECT_EQ(failure.error, EEXIST);
    EXPECT_EQ(readFileText(dir.file("d.s1p")), "theirs");
    EXPECT_EQ(directoryEntries(dir.path()),
              (std::vector<std::string>{"a.s1p", "b.s1p", "c.s1p", "d.s1p"}))
        << "no temporary file is left";
}

}  // namespace
