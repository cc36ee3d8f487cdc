// Job files that never end: a device such as /dev/zero or an endless pipe
// handed to zav as its job. Reading stops after a bounded amount of input
// instead of going on forever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/test_files.h"
#include "zav/job_file.h"

using namespace zav;

namespace {

// An input that repeats its pattern forever.
struct EndlessInput {
    std::string pattern;
    std::size_t at = 0;
    long long handedOut = 0;

    std::size_t next(char* buffer, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            buffer[i] = pattern[at];
            at = (at + 1) % pattern.size();
        }
        handedOut += static_cast<long long>(size);
        return size;
    }
};

TEST(JobFileFaults, EndlessInputEndsTheReading) {
    const std::string endless[] = {
        std::string(1, '\0'),            // /dev/zero: no line end at all
        std::string(60000, 'x') + "\n",  // long lines, none a file or a frequency
        std::string(70000, ' ') + "\r",  // blank lines
    };
    for (const std::string& pattern : endless) {
        SCOPED_TRACE(pattern.size());
        EndlessInput input{pattern};
        const JobFile job =
            readJobFile([&](char* buffer, std::size_t size) { return input.next(buffer, size); },
                        [](const std::string&) { return false; });
        EXPECT_LE(input.handedOut, 16LL << 20);
        EXPECT_EQ(job.status, JobStatus::Complete);
        EXPECT_TRUE(job.entries.empty());
        EXPECT_TRUE(job.frequencies.empty());
    }
}

TEST(JobFileFaults, APipeThatStaysSilentEndsTheReading) {
    TempDir dir;
    const std::string fifo = dir.file("job.zav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto isFile = [](const std::string& name) { return name == "a.s1p"; };

    // Without a writer: read at once, as empty.
    EXPECT_TRUE(readJobFileAt(fifo, isFile, 60000).entries.empty());

    // A writer that sends a job, a CR at the end of its first piece and the
    // LF in its second, and then stays silent without closing.
    const int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    std::thread sender([writer] {
        ASSERT_EQ(::write(writer, "a.s1p 2\r", 8), 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(::write(writer, "\n10\n", 4), 4);
    });
    const auto start = std::chrono::steady_clock::now();
    const JobFile job = readJobFileAt(fifo, isFile, 300);
    const auto took = std::chrono::steady_clock::now() - start;
    sender.join();
    ::close(writer);
    ASSERT_EQ(job.entries.size(), 1u);
    EXPECT_EQ(job.entries[0].weight, 2.0f);
    EXPECT_EQ(job.frequencies, std::vector<float>{10.0f});
    EXPECT_LT(took, std::chrono::seconds(30));

    EXPECT_EQ(job.openError, 0);
    EXPECT_EQ(job.readError, 0);  // silence ends a job; it is no error

    // Files that cannot be read at all say why.
    const JobFile folder = readJobFileAt(dir.path(), isFile);
    EXPECT_TRUE(folder.entries.empty());
    EXPECT_EQ(folder.openError, EISDIR);
    const JobFile missing = readJobFileAt(dir.file("missing.zav"), isFile);
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_EQ(missing.openError, ENOENT);
}

}  // namespace
