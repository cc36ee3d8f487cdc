// Job files that never end: a device such as /dev/zero or an endless pipe
// handed to zav as its job. Reading stops after a bounded amount of input
// instead of going on forever.
#include <gtest/gtest.h>

#include <istream>
#include <streambuf>
#include <string>

#include "zav/job_file.h"

namespace {

// An input that repeats its pattern forever.
class EndlessInput : public std::streambuf {
  public:
    explicit EndlessInput(std::string pattern) : pattern_(std::move(pattern)) {
        while (chunk_.size() < 65536) chunk_ += pattern_;
    }

  protected:
    int_type underflow() override {
        setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
        return traits_type::to_int_type(chunk_[0]);
    }

  private:
    std::string pattern_;
    std::string chunk_;
};

TEST(JobFileFaults, EndlessInputEndsTheReading) {
    const std::string endless[] = {
        std::string(1, '\0'),            // /dev/zero: no line end at all
        std::string(60000, 'x') + "\n",  // long lines, none a file or a frequency
        std::string(70000, ' ') + "\r",  // blank lines
    };
    for (const std::string& pattern : endless) {
        SCOPED_TRACE(pattern.size());
        EndlessInput input(pattern);
        std::istream in(&input);
        const JobFile job = readJobFile(in, [](const std::string&) { return false; });
        EXPECT_EQ(job.status, JobStatus::Complete);
        EXPECT_TRUE(job.entries.empty());
        EXPECT_TRUE(job.rows.empty());
    }
}

}  // namespace
