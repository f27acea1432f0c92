#pragma once

#include "Worker/RequestAccount.h"

#include <QByteArray>

// What a command that writes prints of its request's account, and its exit status: one line a
// setting, `name<TAB>value` for one the device confirmed, the value being what the device holds
// (a settings file's form, "?" where it is not known), and for any other a third field with what
// became of it ("widened", "refused" and the abort's code and meaning, "failed", "not
// attempted", "skipped"); then `reboot<TAB>restarted` (or "not restarted", "not sent",
// "unknown") where a restart was part of the request.
class AccountOutput {
public:
    static QByteArray text(const RequestAccount& account);
    // 0 when the device holds all that the request asked, restarted where needed, and the link
    // held to the end; 1 otherwise.
    static int status(const RequestAccount& account);
};
