#pragma once

#include "Connection/Descriptor.h"
#include "Values/DeviceValue.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// What one request that writes (a save, an import, a factory restore, a reboot) left on the
// device, as the device confirmed it. The model makes one per request, the outermost one owning
// it (a reboot inside a save, a save inside an import add to theirs), and announces it once with
// the request's end (MainModel::requestEnded). The window's boxes and lines and the command
// line's output and status are made from it, never from log lines.
//
// A plain value: copied across threads (registered as a metatype), compared by nothing.
class RequestAccount {
public:
    enum class Request { Save, Import, Restore, Reboot };

    // What became of one entry the request meant to write.
    enum class Outcome {
        Confirmed,    // the device confirmed the value meant
        Widened,      // a limit's opening write was confirmed, the value meant not: `held`
        Refused,      // the device answered the write with an SDO abort (`abortCode`)
        Failed,       // not written: the value cannot be sent, or no answer came (`reason`)
        NotAttempted, // never sent: a lost link or a cut ended the request before it
    };

    // One entry, once, however often the request wrote it (a limit opened first).
    struct Setting {
        QString name; // the settings file's name, or the entry's index ("0x3215:1")
        Descriptor descriptor;
        DeviceValue meant; // the request's last write of the entry
        // What the device holds as far as the request knows: `meant` when confirmed, the
        // opened limit when widened, the value read before the request when it was refused or
        // not sent (save and import); empty when unknown (no answer came, a restore).
        DeviceValue held;
        Outcome outcome = Outcome::NotAttempted;
        std::optional<std::uint32_t> abortCode; // Refused; also Widened when the last write was
        QString reason; // the error's text: Refused, Failed, and Widened by a failed last write
        // What the read again after the request found; empty when it was not read again.
        DeviceValue readAgain;
    };

    // A limit pair the save left on the device as it was, and why.
    struct SkippedPair {
        QString minimum; // the file's names of the pair
        QString maximum;
        DeviceValue minimumValue; // the values asked for
        DeviceValue maximumValue;
        DeviceValue minimumHeld; // what the device held and holds
        DeviceValue maximumHeld;
        QString reason; // the warning line the pane shows
    };

    enum class Reboot {
        NotNeeded,    // no restart is part of the request
        Confirmed,    // the device showed it restarted (`rebootProof`)
        NotRestarted, // the device showed it ran on through the command
        NotSent,      // the command never went (a lost link or a cut before it)
        Unknown,      // sent, but the device showed nothing either way, or did not come back
    };
    enum class RebootProof { None, RestartCount, TimeFromStart, BootUp };
    enum class ReadAgain { NotDone, Whole, Partial };

    RequestAccount() = default;
    explicit RequestAccount(Request request)
        : request(request) {}

    Request request = Request::Save;
    QList<Setting> settings;
    QList<SkippedPair> skipped;
    Reboot reboot = Reboot::NotNeeded;
    RebootProof rebootProof = RebootProof::None;
    // Whether the settings (and, after a reboot, the readings) were read again afterwards, so
    // that what the window shows is the device's.
    ReadAgain readAgain = ReadAgain::NotDone;
    bool linkLost = false;
    bool cut = false;
    // What ended the request before any write (an import's file that cannot be used, an
    // unexpected error); empty otherwise.
    QString failure;

    // The device holds all that the request asked and the link held to the end: no failure,
    // no cut, no lost link, every setting confirmed, no pair skipped, and a restart confirmed
    // where one was needed.
    bool isWhole() const;
    // Some setting confirmed or widened: the device holds something of the request.
    bool tookAny() const;
    bool rebootWasNeeded() const { return reboot != Reboot::NotNeeded; }

    // The pane's account of a request that did not wholly take, one line each, in the
    // window's words (the failure, which its own error line has told, not among them): what
    // the device took, what it holds widened, what it refused (with the
    // abort's code and meaning), what it did not get, the skipped pairs, the restart, a
    // partial read again. Empty for a whole request read again whole.
    // `withSkipped` false leaves out the skipped pairs' lines (the save has logged them),
    // `withReboot` false the restart's (the reboot has logged it) but for one never sent.
    QStringList lines(bool withSkipped = true, bool withReboot = true) const;

    // One write of the request as the link ended it: Confirmed, Refused, Failed or
    // NotAttempted.
    struct Write {
        Outcome outcome = Outcome::NotAttempted;
        std::optional<std::uint32_t> abortCode;
        QString reason;
        bool unanswered = false; // Failed: it went and no answer came, so it may have taken
    };
    // Adds the entries of the request's writes, each once in the order of its first write,
    // each by its last confirmed write. `name` names an entry, `before` gives what the device
    // held before the request (empty when unknown).
    void addWrites(const QList<std::pair<Descriptor, DeviceValue>>& items,
                   const QList<Write>& writes,
                   const std::function<QString(const Descriptor&)>& name,
                   const std::function<DeviceValue(const Descriptor&)>& before = {});

    // Short English words for the command line: "confirmed", "widened", "refused", "failed",
    // "not attempted"; "not needed", "restarted", "not restarted", "not sent", "unknown".
    static QString outcomeWord(Outcome outcome);
    static QString rebootWord(Reboot reboot);
};

Q_DECLARE_METATYPE(RequestAccount)
