#include "Binders/FirmwareVersionBinder.h"

#include "ValueModels/ValueModel.h"

#include <QLabel>

#include <charconv>
#include <limits>

namespace {

// The entry holds an unsigned 32-bit word; anything else has no version text.
QString versionText(const DeviceValue& value) {
    if (!value.isInt() || value.toInt() < 0 ||
        value.toInt() > std::numeric_limits<std::uint32_t>::max())
        return {};
    return FirmwareVersionBinder::_get_version(std::uint32_t(value.toInt()));
}

// The number in decimal digits, zero-padded on the left to at least `width`.
void appendPadded(QString& out, std::uint32_t number, int width) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, number);
    const int digits = int(res.ptr - buf);
    for (int i = digits; i < width; ++i)
        out.append(QLatin1Char('0'));
    out.append(QLatin1StringView(buf, digits));
}

} // namespace

FirmwareVersionBinder::FirmwareVersionBinder(QLabel* label, ValueModel* valueModel)
    : QObject(nullptr)
    , _binding(label) {
    if (valueModel)
        rebind(valueModel);
}

void FirmwareVersionBinder::rebind(ValueModel* valueModel) {
    const DeviceValue current = _binding.rebind(
        valueModel, this, [this](const DeviceValue& value) { on_modelValueChanged(value); });
    if (!current.isEmpty())
        label()->setText(versionText(current));
}

void FirmwareVersionBinder::unbind() {
    _binding.unbind();
}

void FirmwareVersionBinder::on_modelValueChanged(const DeviceValue&) {
    if (!model())
        return;
    // The model is read at delivery time: a newer value than the notified one is shown.
    label()->setText(versionText(model()->value()));
}

QString FirmwareVersionBinder::_get_version(std::uint32_t number) {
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
