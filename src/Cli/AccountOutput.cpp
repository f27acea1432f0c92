/*
 * Turns a RequestAccount, the record of a settings write, into the tab-separated report of the
 * command line and its exit status. status ranks the failure kinds in a fixed order, and reason
 * gives the sentence for the chosen status. text lists every setting and every skipped limit pair,
 * then the reboot, and ends with a status line. held and heldOther let a value read back after the
 * write take the place of the recorded one.
 */
#include "Cli/AccountOutput.h"

#include "Cli/TuneStatus.h"
#include "Connection/SdoAbortMeanings.h"
#include "Worker/ImportPlan.h"
#include "Worker/SettingsFile.h"

#include <algorithm>

namespace {

using Outcome = RequestAccount::Outcome;

// A value with no text form, and an empty one, prints as "?".
QByteArray shown(const DeviceValue& value) {
    if (value.isEmpty())
        return QByteArrayLiteral("?");
    return SettingsFile::valueText(value).value_or(QByteArrayLiteral("?"));
}

template <typename Test> bool anySetting(const RequestAccount& account, Test&& test) {
    return std::any_of(account.settings.begin(), account.settings.end(), test);
}

} // namespace

DeviceValue AccountOutput::held(const RequestAccount::Setting& setting) {
    // A re-read value, when there is one, wins over the recorded one.
    return setting.readAgain.isEmpty() ? setting.held : setting.readAgain;
}

bool AccountOutput::heldOther(const RequestAccount::Setting& setting) {
    // Only a confirmed write whose re-read value ImportPlan does not count as holding the meant
    // value is "held other". Without a re-read it never is.
    return setting.outcome == Outcome::Confirmed && !setting.readAgain.isEmpty() &&
           !ImportPlan::holds(setting.descriptor, setting.readAgain, setting.meant);
}

QString AccountOutput::outcomeWord(const RequestAccount::Setting& setting) {
    return heldOther(setting) ? QStringLiteral("held other")
                              : RequestAccount::outcomeWord(setting.outcome);
}

QByteArray AccountOutput::text(const RequestAccount& account, int status) {
    QByteArray out;
    for (const RequestAccount::Setting& s : account.settings) {
        out += s.name.toUtf8() + '\t' + shown(held(s));
        // A confirmed setting that holds what was meant gets no third column.
        if (s.outcome != Outcome::Confirmed || heldOther(s))
            out += '\t' + outcomeWord(s).toUtf8();
        // The meaning of the device's abort code is added only to a refusal.
        if (s.abortCode && s.outcome == Outcome::Refused)
            out += '\t' + SdoAbortMeanings::text(*s.abortCode).toUtf8();
        out += '\n';
    }
    for (const RequestAccount::SkippedPair& pair : account.skipped) {
        out += pair.minimum.toUtf8() + '\t' + shown(pair.minimumHeld) + "\tskipped\n";
        out += pair.maximum.toUtf8() + '\t' + shown(pair.maximumHeld) + "\tskipped\n";
    }
    if (account.rebootWasNeeded())
        out += "reboot\t" + RequestAccount::rebootWord(account.reboot).toUtf8() + '\n';
    // Last, so that a script or a person reads the verdict where the account ends.
    out += "status\t" + QByteArray::number(status) + '\t' + reason(account, status).toUtf8() + '\n';
    return out;
}

// The checks run in order and the first match wins. The order is: a failure text, then refusals (a
// widened setting with an abort code counts as one), then a cut, a lost link or a failed,
// unattempted or widened setting, then skipped pairs, a partial re-read, held-other values, and
// last a reboot that was needed but not confirmed.
int AccountOutput::status(const RequestAccount& account) {
    if (!account.failure.isEmpty())
        return TuneStatus::LINK;
    if (anySetting(account, [](const RequestAccount::Setting& s) {
            return s.outcome == Outcome::Refused || (s.outcome == Outcome::Widened && s.abortCode);
        }))
        return TuneStatus::REFUSED;
    if (account.cut || account.linkLost ||
        anySetting(account, [](const RequestAccount::Setting& s) {
            return s.outcome == Outcome::Failed || s.outcome == Outcome::NotAttempted ||
                   s.outcome == Outcome::Widened;
        }))
        return TuneStatus::LINK;
    if (!account.skipped.isEmpty())
        return TuneStatus::USAGE;
    if (account.readAgain == RequestAccount::ReadAgain::Partial)
        return TuneStatus::LINK;
    if (anySetting(account, [](const RequestAccount::Setting& s) { return heldOther(s); }))
        return TuneStatus::DIFFERENCES;
    if (account.rebootWasNeeded() && account.reboot != RequestAccount::Reboot::Confirmed)
        return TuneStatus::NOT_RESTARTED;
    return TuneStatus::HELD;
}

// Whatever the status besides HELD, the failure text and then a cut are reported before the
// status's own sentence.
QString AccountOutput::reason(const RequestAccount& account, int status) {
    if (status == TuneStatus::HELD)
        return QStringLiteral("the device holds all that was asked");
    if (!account.failure.isEmpty())
        return account.failure;
    if (account.cut)
        return QStringLiteral("cut by a signal: the device holds only what is confirmed");
    switch (status) {
    case TuneStatus::REFUSED:
        return QStringLiteral("refused by the device: the device holds only what is confirmed");
    case TuneStatus::USAGE:
        return QStringLiteral("a limit pair was left as it was");
    case TuneStatus::DIFFERENCES:
        return QStringLiteral("the device holds another value than the one written");
    case TuneStatus::NOT_RESTARTED:
        return account.reboot == RequestAccount::Reboot::NotRestarted
                   ? QStringLiteral("the device did not restart: settings that need it are not "
                                    "in force")
                   : QStringLiteral("the device's restart is not proved: settings that need it "
                                    "may not be in force");
    default:
        break;
    }
    // Reached for LINK and for any status not named in the switch.
    if (account.linkLost)
        return QStringLiteral("the link was lost: the device holds only what is confirmed");
    if (account.readAgain == RequestAccount::ReadAgain::Partial)
        return QStringLiteral("the settings were not all read again");
    // Otherwise the cause is a setting that failed, was not attempted or was widened.
    return QStringLiteral("the device did not take every setting");
}
