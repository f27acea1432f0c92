#include "Cli/AccountOutput.h"

#include "Connection/SdoAbortMeanings.h"
#include "Worker/SettingsFile.h"

namespace {

QByteArray held(const DeviceValue& value) {
    if (value.isEmpty())
        return QByteArrayLiteral("?");
    return SettingsFile::valueText(value).value_or(QByteArrayLiteral("?"));
}

} // namespace

QByteArray AccountOutput::text(const RequestAccount& account) {
    using Outcome = RequestAccount::Outcome;
    QByteArray out;
    for (const RequestAccount::Setting& s : account.settings) {
        out += s.name.toUtf8() + '\t' + held(s.held);
        if (s.outcome != Outcome::Confirmed)
            out += '\t' + RequestAccount::outcomeWord(s.outcome).toUtf8();
        if (s.abortCode && s.outcome == Outcome::Refused)
            out += '\t' + SdoAbortMeanings::text(*s.abortCode).toUtf8();
        out += '\n';
    }
    for (const RequestAccount::SkippedPair& pair : account.skipped) {
        out += pair.minimum.toUtf8() + '\t' + held(pair.minimumHeld) + "\tskipped\n";
        out += pair.maximum.toUtf8() + '\t' + held(pair.maximumHeld) + "\tskipped\n";
    }
    if (account.rebootWasNeeded())
        out += "reboot\t" + RequestAccount::rebootWord(account.reboot).toUtf8() + '\n';
    return out;
}

int AccountOutput::status(const RequestAccount& account) {
    const bool held = account.isWhole() && account.readAgain != RequestAccount::ReadAgain::Partial;
    return held ? 0 : 1;
}
