// Wildcard job lines: "*" and "?" matched against one file name, with the
// work counted.
#include <gtest/gtest.h>

#include <string>

#include "zav/run_vok.h"

using namespace zav;

namespace {

TEST(Wildcards, MatchStarsAndQuestionMarks) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.s1p", "north.s1p", true},
        {"*.s1p", "north.s2p", false},
        {"*", "a", true},
        {"*", "", true},
        {"?", "", false},
        {"n?rth.*", "north.s1p", true},
        {"n?rth.*", "nrth.s1p", false},
        {"*th*", "north.s1p", true},
        {"*a*b", "aaab", true},
        {"*a*b", "aaba", false},
        {"a*b*c", "abxbxc", true},
        {"s?te.s1p", "s\xc3\xadte.s1p", true},  // "?" is one character, here of two bytes
        {"[a].s1p", "a.s1p", false},            // brackets are plain characters
        {"[a].s1p*", "[a].s1p", true},
        {"**x", "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        long long steps = 1000;
        EXPECT_EQ(matchesWildcards(c.pattern, c.name, steps), c.matches);
    }
}

TEST(Wildcards, TheWorkIsCountedAndBounded) {
    // Many stars against a long name that almost matches: without a bound on
    // the comparisons a backtracking matcher takes exponential time.
    const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    const std::string name(255, 'a');
    long long steps = 1'000'000;
    EXPECT_FALSE(matchesWildcards(pattern, name, steps));
    EXPECT_GT(steps, 0);  // at most pattern length × name length comparisons
    EXPECT_LT(steps, 1'000'000);

    steps = 10;  // spent: no match, however well it would match
    EXPECT_FALSE(matchesWildcards("*", name, steps));
}

}  // namespace
