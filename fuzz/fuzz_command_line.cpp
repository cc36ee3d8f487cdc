// vok's command line: the input split at NUL bytes into arguments, read as
// vok reads its own; and the whole input as the text of --dimensions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/dimensions_line.h"
#include "vok/command_line.h"

using namespace vok;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> words = {"vok"};
    for (std::size_t at = 0; at <= input.size();) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        words.emplace_back(input.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    VokCommand command;
    std::string error;
    const CommandLineRead read =
        readVokCommand(static_cast<int>(argv.size()), argv.data(), command, error);
    // A mistake is said in one line; a command to run has the names its form takes.
    if (read == CommandLineRead::Mistake)
        check(!error.empty() && error.find('\n') == std::string::npos);
    if (read == CommandLineRead::Run) {
        const std::size_t names = command.names.size();
        switch (command.form) {
            case VokForm::Convert:
            case VokForm::Png:
            case VokForm::Svg:
            case VokForm::Pdf:
                check(names == 2);
                break;
            case VokForm::Sweep:
                check((names == 1 || names == 2) && !command.sweep.device.empty() &&
                      command.sweep.measurement == command.names[0]);
                break;
            case VokForm::Csv:
                check(names == 1 || names == 2);
                break;
            case VokForm::Nec:
                check((names == 1 || names == 2) && !command.necFrequencies.empty());
                break;
            case VokForm::Panel:
                check(names != 2);
                break;
        }
    }

    // A text taken as --dimensions gives a probe of finite sizes.
    ProbeGeometry probe;
    if (readDimensionsText(input, probe, error)) {
        for (const float value :
             {probe.buriedLength, probe.exposedLength, probe.rodSpacing, probe.rodDiameter,
              probe.conductorSize, probe.strapThickness, probe.shuntCapacitance})
            check(std::isfinite(value));
    } else {
        check(!error.empty() && error.find('\n') == std::string::npos);
    }
    return 0;
}
