// The README, the pages in docs/ and the manual pages stay true to the tree
// and the programs: every relative link names a file that exists (and a
// heading of it, when it names one), every picture is what the built programs
// draw of the bundled examples on a first run, and the manual pages' synopsis
// has the forms and options that --help gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/png_reading.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// The text that a reader sees as prose: code blocks (fenced, or indented by
// four blanks) and code spans are taken out, since what looks like a link
// there is none.
std::vector<std::string> proseLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (fenced || line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0) continue;
        std::string prose;
        bool inCode = false;
        for (char c : line) {
            if (c == '`')
                inCode = !inCode;
            else if (!inCode)
                prose += c;
        }
        lines.push_back(prose);
    }
    return lines;
}

// A heading's anchor as the usual Markdown renderers make it: lower case,
// blanks as hyphens, and nothing else but letters, digits, '-' and '_'
// (bytes of UTF-8 letters stay).
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        if (c == ' ')
            anchor += '-';
        else if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80)
            anchor += static_cast<char>(std::tolower(c));
    }
    return anchor;
}

std::vector<std::string> anchorsOf(const fs::path& file) {
    std::vector<std::string> anchors;
    std::istringstream in(readFileText(file.string()));
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        if (fenced || line.empty() || line[0] != '#') continue;
        const std::size_t text = line.find_first_not_of('#');
        if (text == std::string::npos || line[text] != ' ') continue;
        anchors.push_back(anchorOf(line.substr(text + 1)));
    }
    return anchors;
}

// Every relative link of a Markdown file that names no file, or a heading
// that the file it names does not have: "target (why)".
std::vector<std::string> brokenLinks(const fs::path& file) {
    std::vector<std::string> broken;
    for (const std::string& line : proseLines(readFileText(file.string()))) {
        for (std::size_t at = line.find("]("); at != std::string::npos;
             at = line.find("](", at + 2)) {
            const std::size_t start = at + 2;
            const std::size_t end = line.find_first_of(") ", start);
            if (end == std::string::npos) {
                broken.push_back(line.substr(start) + " (no closing parenthesis)");
                continue;
            }
            const std::string target = line.substr(start, end - start);
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0)
                continue;
            const std::size_t hash = target.find('#');
            const std::string name = target.substr(0, hash);
            const fs::path named = name.empty() ? file : file.parent_path() / name;
            if (!fs::exists(named)) {
                broken.push_back(target + " (no such file)");
                continue;
            }
            if (hash == std::string::npos || named.extension() != ".md") continue;
            const std::vector<std::string> anchors = anchorsOf(named);
            if (std::find(anchors.begin(), anchors.end(), target.substr(hash + 1)) == anchors.end())
                broken.push_back(target + " (no such heading)");
        }
    }
    return broken;
}

TEST(DocumentationLinks, NamesEveryLinkToAMissingFileOrHeadingAndNoOther) {
    TempDir dir;
    fs::create_directory(dir.file("docs"));
    ASSERT_TRUE(writeFileText(dir.file("docs/page.md"),
                              "# A page\n\n## Job files and zav's table\n\n"
                              "```\n# not a heading\n```\n![a picture](plot.png)\n"));
    ASSERT_TRUE(writeFileText(dir.file("docs/plot.png"), "png"));
    ASSERT_TRUE(writeFileText(
        dir.file("README.md"),
        "# Top\n\nSee [the page](docs/page.md), [its table](docs/page.md#job-files-and-zavs-"
        "table) and [the top](#top), [a site](https://example.org/x.md),\n"
        "[gone](docs/gone.md), [no heading](docs/page.md#not-a-heading) and\n"
        "[not here](#nowhere). `[code](span.md)` is no link, nor is\n\n"
        "    [an indented](block.md)\n"));
    EXPECT_EQ(brokenLinks(dir.file("README.md")),
              (std::vector<std::string>{"docs/gone.md (no such file)",
                                        "docs/page.md#not-a-heading (no such heading)",
                                        "#nowhere (no such heading)"}));
    EXPECT_EQ(brokenLinks(dir.file("docs/page.md")), std::vector<std::string>{});
}

TEST(DocumentationLinks, EveryRelativeLinkOfTheReadmeAndTheDocsPagesNamesAFileThatExists) {
    const fs::path source = VOK_SOURCE_DIR;
    std::vector<fs::path> pages = {source / "README.md"};
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    ASSERT_GT(pages.size(), 1u);
    for (const fs::path& page : pages) {
        SCOPED_TRACE(page.string());
        EXPECT_EQ(brokenLinks(page), std::vector<std::string>{});
    }
}

// The bundled examples in a folder of their own with the programs beside
// them, run with no vok.ini anywhere: what a first run draws.
struct FirstRun {
    TempDir dir;

    FirstRun() {
        for (const fs::directory_entry& entry :
             fs::directory_iterator(fs::path(VOK_SOURCE_DIR) / "examples"))
            fs::copy_file(entry.path(), dir.file(entry.path().filename().string()));
        fs::copy_file(VOK_PROGRAM, dir.file("vok"));
        fs::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
        fs::copy_file(ZAV_PROGRAM, dir.file("zav"));
        fs::copy_file(RENDER_PANEL_PROGRAM, dir.file("render_panel"));
    }
    ProgramRun run(const std::vector<std::string>& command) const {
        std::vector<std::string> words = {"-i", "PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                          "XDG_CONFIG_HOME=" + dir.file("config")};
        words.push_back(dir.file(command.front()));
        words.insert(words.end(), command.begin() + 1, command.end());
        return runProgram("/usr/bin/env", words, dir.path());
    }
};

TEST(DocumentationPictures, AreWhatTheProgramsDrawOfTheExamplesOnAFirstRun) {
    const struct {
        const char* picture;
        std::vector<std::string> command;
    } pictures[] = {
        {"plot.png", {"vok", "--png", "probe.s1p", "plot.png"}},
        {"zav.png", {"zav", "--png", "site.zav", "zav.png"}},
        {"report-vok.png", {"vok", "--png", "probe.s1p", "report-vok.png", "--style", "report"}},
        {"report-zav.png", {"zav", "--png", "site.zav", "report-zav.png", "--style", "report"}},
        {"panel.png", {"render_panel", "probe.s1p", "panel.png"}},
    };
    FirstRun first;
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.picture);
        const ProgramRun run = first.run(p.command);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_EQ(
            pictureDifference(readPngFile(first.dir.file(p.picture)),
                              readPngFile(std::string(VOK_SOURCE_DIR) + "/docs/" + p.picture)),
            "")
            << "tools/render_pictures.sh draws the pictures of docs/ again";
    }
}

// The options that each form of a command line names, form by form, as
// "--a --b": of the usage lines at the top of --help ("Usage: vok ...", then
// "       vok ..." with continuation lines indented further), or of a manual
// page's SYNOPSIS, whose forms are separated by .br.
using Forms = std::vector<std::string>;

std::string optionsOf(const std::string& text) {
    static const std::regex option("--[a-z][a-z-]*");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    std::string list;
    for (const std::string& o : options) list += (list.empty() ? "" : " ") + o;
    return list;
}

Forms helpForms(const std::string& help, const std::string& program) {
    std::vector<std::string> texts;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line) && !line.empty();) {
        const std::size_t word = line.find_first_not_of(' ', line.rfind("Usage:", 0) == 0 ? 6 : 0);
        if (word == std::string::npos) continue;
        if (line.compare(word, program.size() + 1, program + " ") == 0 || texts.empty())
            texts.push_back(line.substr(word));
        else
            texts.back() += " " + line.substr(word);
    }
    Forms forms;
    for (const std::string& t : texts)
        forms.push_back(optionsOf(t) + (t.find("[OPTIONS]") != std::string::npos ? " ..." : ""));
    return forms;
}

Forms manualForms(const std::string& roff) {
    std::vector<std::string> texts(1);
    std::istringstream in(roff);
    bool synopsis = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) {
            if (synopsis) break;
            synopsis = line == ".SH SYNOPSIS";
            continue;
        }
        if (!synopsis) continue;
        if (line == ".br") {
            texts.emplace_back();
            continue;
        }
        // Font changes out, roff's minus signs as the hyphens they print.
        line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        texts.back() += " " + line;
    }
    Forms forms;
    for (const std::string& t : texts) forms.push_back(optionsOf(t));
    return forms;
}

// The forms on which --help and the manual page differ, as "help | manual".
// A help form with "[OPTIONS]" leaves them to its own lines further down: the
// manual's form then names them and the help form's other options.
std::vector<std::string> differingForms(const Forms& help, const Forms& manual) {
    std::vector<std::string> differing;
    for (std::size_t i = 0; i < std::max(help.size(), manual.size()); ++i) {
        const std::string h = i < help.size() ? help[i] : "(none)";
        const std::string m = i < manual.size() ? manual[i] : "(none)";
        bool same = h == m;
        if (h.size() >= 4 && h.compare(h.size() - 4, 4, " ...") == 0) {
            std::istringstream words(h.substr(0, h.size() - 4));
            same = true;
            for (std::string w; words >> w;)
                same = same && (" " + m + " ").find(" " + w + " ") != std::string::npos;
        }
        if (!same) differing.push_back(h + " | " + m);
    }
    return differing;
}

TEST(ManualPages, TheSynopsisHasTheFormsAndOptionsOfHelp) {
    // A manual form that leaves out an option of --help's, and one too many.
    EXPECT_EQ(differingForms({"--csv --dimensions", "--png", "--dimensions --sweep ..."},
                             {"--csv", "--png", "--dimensions --start --sweep", "--nec"}),
              (std::vector<std::string>{"--csv --dimensions | --csv", "(none) | --nec"}));

    const struct {
        const char* program;
        const char* built;
        const char* page;
    } programs[] = {{"vok", VOK_PROGRAM, "vok.1"}, {"zav", ZAV_PROGRAM, "zav.1"}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.page);
        const ProgramRun help = runProgram(p.built, {"--help"});
        ASSERT_EQ(help.exitCode, 0) << help.standardError;
        const Forms fromHelp = helpForms(help.standardOutput, p.program);
        EXPECT_GE(fromHelp.size(), 4u);
        const Forms fromManual =
            manualForms(readFileText(std::string(VOK_SOURCE_DIR) + "/packaging/" + p.page));
        EXPECT_EQ(differingForms(fromHelp, fromManual), std::vector<std::string>{});
    }
}

}  // namespace
