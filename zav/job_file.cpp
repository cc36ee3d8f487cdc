// Reading a job file: measurement files with their weights, and frequencies.
#include "zav/job_file.h"

#include <cctype>
#include <charconv>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A frequency line holds nothing but digits and points.
bool isFrequencyText(std::string_view text) {
    for (char c : text) {
        if (!isDigit(c) && c != '.') return false;
    }
    return true;
}

// Longer lines are cut here: no file name is this long, and a job file
// without line ends must not fill the memory.
constexpr std::size_t maxLineLength = 65536;

// A job file is a few kilobytes. Reading ends after this many bytes, so that
// a device such as /dev/zero or an endless pipe cannot keep zav reading forever.
constexpr long long maxJobBytes = 16LL << 20;

// Reads one line ending in LF, CR LF or CR; false at the end of the input or
// once `budget` bytes have been read.
bool readLine(std::istream& in, std::string& line, long long& budget) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr || budget <= 0) return false;
    using Traits = std::char_traits<char>;
    int c = buffer->sbumpc();
    if (c == Traits::eof()) return false;
    for (; c != Traits::eof() && --budget > 0; c = buffer->sbumpc()) {
        if (c == '\n') return true;
        if (c == '\r') {
            if (buffer->sgetc() == '\n') buffer->sbumpc();
            return true;
        }
        if (line.size() < maxLineLength) line.push_back(static_cast<char>(c));
    }
    return true;
}

}  // namespace

double leadingNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Only plain decimal numbers: no "inf" or "nan" words.
    const bool startsNumber =
        at < text.size() &&
        (isDigit(text[at]) || (text[at] == '.' && at + 1 < text.size() && isDigit(text[at + 1])));
    if (!startsNumber) return 0.0;
    double value = 0.0;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return negative ? -value : value;
}

JobLine splitJobLine(std::string_view rawLine) {
    std::string text(rawLine);
    for (char& c : text) {
        if (c == '\t') c = ' ';
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);

    JobLine line;
    const std::size_t point = text.find('.');
    const std::size_t blank =
        point == std::string::npos ? std::string::npos : text.find(' ', point);
    if (blank != std::string::npos) {
        line.weight = static_cast<float>(leadingNumber(std::string_view(text).substr(blank)));
        text.resize(blank);
    }
    line.text = std::move(text);
    return line;
}

JobFile readJobFile(std::istream& in, const IsMeasurementFile& isMeasurementFile) {
    JobFile job;
    std::string raw;
    long long budget = maxJobBytes;
    while (readLine(in, raw, budget)) {
        JobLine line = splitJobLine(raw);
        if (line.text.empty()) continue;
        // The file test comes first: a file whose name looks like a number is a measurement.
        if (isMeasurementFile(line.text)) {
            if (static_cast<int>(job.entries.size()) >= maxFiles) {
                job.status = JobStatus::TooManyFiles;
                return job;
            }
            job.entries.push_back({std::move(line.text), line.weight});
            continue;
        }
        if (static_cast<int>(job.rows.size()) >= maxFrequencies) {
            job.status = JobStatus::TooManyFrequencies;
            return job;
        }
        if (isFrequencyText(line.text)) {
            FrequencyRow row;
            row.frequency = static_cast<float>(leadingNumber(line.text));
            job.rows.push_back(row);
        }
    }
    return job;
}
