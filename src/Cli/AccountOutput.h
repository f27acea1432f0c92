#pragma once

#include "Worker/RequestAccount.h"

#include <QByteArray>
#include <QString>

// What a command that writes prints of its request's account, and its exit status: one line a
// setting, `name<TAB>value` for one the device holds as asked, the value being what the device
// holds as read again (a settings file's form, "?" where it is not known), and for any other a
// third field with what became of it ("widened", "held other", "refused" and the abort's code
// and meaning, "failed", "not attempted", "skipped"); then `reboot<TAB>restarted` (or "not
// restarted", "not sent", "unknown") where a restart was part of the request; last
// `status<TAB>N<TAB>why`.
class AccountOutput {
public:
    static QByteArray text(const RequestAccount& account, int status);
    // The status by its cause (see TuneStatus): a refusal first, then a lost link or a cut, a
    // pair left out, a partial read again, a value held other than written, the restart.
    static int status(const RequestAccount& account);
    // The status's reason in a few words.
    static QString reason(const RequestAccount& account, int status);

    // What the device holds of the setting: as read again, else as the request knows it.
    static DeviceValue held(const RequestAccount::Setting& setting);
    // Confirmed, but read again other than written.
    static bool heldOther(const RequestAccount::Setting& setting);
    // The setting's outcome in the account's words.
    static QString outcomeWord(const RequestAccount::Setting& setting);
};
