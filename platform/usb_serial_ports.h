// The serial ports of USB devices as sysfs lists them: each tty under
// class/tty whose device lies on a USB device, with that device's ids and
// strings (idVendor, idProduct, manufacturer, product, serial), found by
// walking up from the tty's device.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vok {

struct UsbSerialPort {
    std::string name;        // "ttyACM0"
    std::string devicePath;  // "/dev/ttyACM0"
    std::string vendorId;    // "0483", lower case as sysfs writes it
    std::string productId;   // "5740"
    std::string manufacturer;
    std::string product;
    std::string serial;
};

// The USB serial ports of vendor:product (hexadecimal, any case), sorted by
// name. `sysfsRoot` ("/sys") and `deviceRoot` ("/dev") are parameters so that
// a test can plant a tree of its own.
std::vector<UsbSerialPort> findUsbSerialPorts(const std::string& sysfsRoot,
                                              const std::string& deviceRoot,
                                              std::string_view vendorId,
                                              std::string_view productId);

}  // namespace vok
