/*
 * Formats the device's identity entries. A prefix test on the received name picks out the
 * two-channel model. The firmware word is split into decimal fields, and each field is zero-padded
 * by appendPadded and joined to the next with a dot.
 */
#include "ValueModels/DeviceIdentity.h"

#include <QLatin1StringView>

#include <charconv>
#include <limits>

namespace {

// The number in decimal digits, zero-padded on the left to at least `width`.
void appendPadded(QString& out, std::uint32_t number, int width) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, number);
    // A 32-bit number needs at most ten digits, well within the buffer, so to_chars cannot run out
    // of room and res.ptr marks the end of the digits.
    const int digits = int(res.ptr - buf);
    for (int i = digits; i < width; ++i)
        out.append(QLatin1Char('0'));
    out.append(QLatin1StringView(buf, digits));
}

} // namespace

bool DeviceIdentity::isTwoChannelName(const DeviceValue& name) {
    return name.isText() && name.toString().startsWith(QLatin1StringView("ZELK-02QX"));
}

QString DeviceIdentity::firmwareVersionText(const DeviceValue& value) {
    if (!value.isInt() || value.toInt() < 0 ||
        value.toInt() > std::numeric_limits<std::uint32_t>::max())
        return {};
    return firmwareVersionText(std::uint32_t(value.toInt()));
}

QString DeviceIdentity::firmwareVersionText(std::uint32_t number) {
    const std::uint32_t SW_VERSION_MINOR = number % 100;
    const std::uint32_t SW_VERSION_MAJOR = (number / 100) % 100;
    const std::uint32_t SW_VERSION_GV = (number / 10000) % 10;
    const std::uint32_t SW_VERSION_DEVICE = number / 100000;
    QString text;
    appendPadded(text, SW_VERSION_DEVICE, 2);
    text.append(QLatin1Char('.'));
    appendPadded(text, SW_VERSION_GV, 1);
    text.append(QLatin1Char('.'));
    appendPadded(text, SW_VERSION_MAJOR, 2);
    text.append(QLatin1Char('.'));
    appendPadded(text, SW_VERSION_MINOR, 2);
    return text;
}
