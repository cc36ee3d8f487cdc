/*
 * Lists the serial ports of USB devices with a given vendor and product id by scanning
 * sysfsRoot/class/tty. For each tty, it resolves the device link and walks up its parent folders,
 * staying inside the resolved sysfs root, until one holds idVendor. Ids are lowered on both sides
 * before comparing, and the matching ports are sorted by name.
 */
#include "platform/usb_serial_ports.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/regular_file.h"

namespace vok {

namespace {

// realpath with a null buffer allocates its result, hence the free; failure gives an empty string,
// which the callers treat as no root or no device.
std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out = real;
    std::free(real);
    return out;
}

// A sysfs attribute's first line, without its line end.
std::string attribute(const std::string& folder, const char* name) {
    std::string text = readRegularFileStart(folder + "/" + name, 256);
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text;
}

// Lowers ASCII letters only, whatever the locale, so "ABCD" and "abcd" compare equal.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::vector<UsbSerialPort> findUsbSerialPorts(const std::string& sysfsRoot,
                                              const std::string& deviceRoot,
                                              std::string_view vendorId,
                                              std::string_view productId) {
    std::vector<UsbSerialPort> ports;
    const std::string root = resolved(sysfsRoot);
    const std::string ttys = sysfsRoot + "/class/tty";
    DIR* listing = ::opendir(ttys.c_str());
    // Either failure gives an empty list; the listing is closed when only the root failed.
    if (root.empty() || listing == nullptr) {
        if (listing != nullptr) ::closedir(listing);
        return ports;
    }
    const std::string vendor = lowered(vendorId);
    const std::string product = lowered(productId);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        // The tty's device, then up to the USB device that holds the ids.
        std::string folder = resolved(ttys + "/" + name + "/device");
        // For example, an interface folder .../1-1/1-1:1.0 has no idVendor and is cut back to
        // .../1-1, which has it; an empty or outside folder never walks.
        while (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
               ::access((folder + "/idVendor").c_str(), F_OK) != 0) {
            folder.resize(folder.rfind('/'));
        }
        // Reaching the root without idVendor means the tty is not on a USB device, so it is
        // skipped.
        if (folder.size() <= root.size() || ::access((folder + "/idVendor").c_str(), F_OK) != 0)
            continue;
        UsbSerialPort port;
        port.name = name;
        port.devicePath = deviceRoot + "/" + name;
        port.vendorId = lowered(attribute(folder, "idVendor"));
        port.productId = lowered(attribute(folder, "idProduct"));
        if (port.vendorId != vendor || port.productId != product) continue;
        port.manufacturer = attribute(folder, "manufacturer");
        port.product = attribute(folder, "product");
        port.serial = attribute(folder, "serial");
        ports.push_back(std::move(port));
    }
    ::closedir(listing);
    // Plain string order, so "ttyACM10" sorts before "ttyACM2".
    std::sort(ports.begin(), ports.end(),
              [](const UsbSerialPort& a, const UsbSerialPort& b) { return a.name < b.name; });
    return ports;
}

}  // namespace vok
