/*
 * Turns the results of one request's writes into one setting per entry, and renders the whole
 * account as the pane's lines and the command line's words. addWrites folds the parallel item and
 * result lists into `settings`. isWhole and tookAny read those outcomes. lines combines both with
 * `reboot`, `readAgain`, `cut` and `skipped` to choose which lines to emit. The two word functions
 * map each enum value to a fixed English word and touch no other state.
 */
#include "Worker/RequestAccount.h"

#include "Connection/SdoAbortMeanings.h"
#include "Log/ClippedText.h"

#include <algorithm>

namespace {

QString joined(const QStringList& names) {
    return names.join(QStringLiteral(", "));
}

} // namespace

// Checks the request-wide flags first, then every setting. With no settings the all_of is true, so
// a request with no failure, no settings and NotNeeded counts as whole.
bool RequestAccount::isWhole() const {
    if (!failure.isEmpty() || cut || linkLost || !skipped.isEmpty())
        return false;
    // NotRestarted, NotSent and Unknown each keep the request from being whole, even when every
    // setting was confirmed.
    if (reboot != Reboot::NotNeeded && reboot != Reboot::Confirmed)
        return false;
    return std::all_of(settings.begin(), settings.end(),
                       [](const Setting& s) { return s.outcome == Outcome::Confirmed; });
}

// Widened counts as taken because the device holds a value the request wrote, the opened limit.
// With no settings this is false.
bool RequestAccount::tookAny() const {
    return std::any_of(settings.begin(), settings.end(), [](const Setting& s) {
        return s.outcome == Outcome::Confirmed || s.outcome == Outcome::Widened;
    });
}

// `items` and `writes` are parallel by index. writes.value(i) yields a default Write
// (NotAttempted) where `writes` is shorter, so results that are absent read as never sent.
void RequestAccount::addWrites(const QList<std::pair<Descriptor, DeviceValue>>& items,
                               const QList<Write>& writes,
                               const std::function<QString(const Descriptor&)>& name,
                               const std::function<DeviceValue(const Descriptor&)>& before) {
    // An entry is written twice where its limit pair is opened first: the device holds its
    // last confirmed write, which may be the opened limit rather than the value meant.
    struct Track {
        // `setting` indexes this->settings. `meant` is the index of the entry's last item,
        // `confirmed` that of its last confirmed item. -1 means none.
        qsizetype setting;
        qsizetype meant = -1;
        qsizetype confirmed = -1;
    };
    QList<Track> tracks;
    // First pass: find or create the entry's setting and record item indexes. The search runs only
    // over this call's tracks, so an entry added by an earlier call gets a second setting.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Descriptor& entry = items[i].first;
        auto at = std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) {
            return settings[t.setting].descriptor.sameEntry(entry);
        });
        if (at == tracks.end()) {
            Setting setting;
            setting.name = name(entry);
            setting.descriptor = entry;
            settings.append(setting);
            tracks.append(Track{settings.size() - 1});
            at = tracks.end() - 1;
        }
        // `meant` follows every item of the entry, so it ends on the last one. `confirmed` moves
        // only on confirmed writes. Example: item 0 writes -inf and is confirmed, item 1 writes 5
        // and is refused. The result is meant 1, confirmed 0.
        at->meant = i;
        if (writes.value(i).outcome == Outcome::Confirmed)
            at->confirmed = i;
    }
    // Second pass: each setting takes the value of its last write and an outcome chosen from the
    // two indexes.
    for (const Track& track : tracks) {
        Setting& s = settings[track.setting];
        const Write last = writes.value(track.meant);
        s.meant = items[track.meant].second;
        // Confirmed when the last write was confirmed, or when an earlier confirmed write carried
        // the same value as the last one.
        if (track.confirmed == track.meant ||
            (track.confirmed >= 0 && items[track.confirmed].second == s.meant)) {
            s.outcome = Outcome::Confirmed;
            s.held = s.meant;
            continue;
        }
        // From here the last write was not confirmed. Its abort code and reason stay with the
        // setting even when an earlier write took.
        s.abortCode = last.abortCode;
        s.reason = last.reason;
        // An earlier write of another value took, so the device holds that value. In the example
        // above, held becomes -inf and the outcome Widened.
        if (track.confirmed >= 0) {
            s.outcome = Outcome::Widened;
            s.held = items[track.confirmed].second;
            continue;
        }
        // No write of the entry took, so the last write's outcome becomes the setting's.
        s.outcome = last.outcome == Outcome::Confirmed ? Outcome::NotAttempted : last.outcome;
        // A write that got no answer may have taken: what the device holds is not known.
        if (!last.unanswered && before)
            s.held = before(s.descriptor);
    }
}

// Yields no lines only for a whole request whose read again was not partial. A whole request never
// read again also yields none.
QStringList RequestAccount::lines(bool withSkipped, bool withReboot) const {
    if (isWhole() && readAgain != ReadAgain::Partial)
        return {};
    QStringList out;
    QStringList done;
    QStringList widened;
    QStringList refused;
    QStringList missing;
    // Groups settings in their own order. Failed and NotAttempted both fall under missing. A
    // refusal without a code is described by the meaning of code 0.
    for (const Setting& s : settings) {
        switch (s.outcome) {
        case Outcome::Confirmed:
            done.append(s.name);
            break;
        case Outcome::Widened:
            widened.append(s.name + u'=' + clippedText(s.held.toText()));
            break;
        case Outcome::Refused:
            refused.append(s.name + QStringLiteral(" (") +
                           SdoAbortMeanings::text(s.abortCode.value_or(0)) + u')');
            break;
        case Outcome::Failed:
        case Outcome::NotAttempted:
            missing.append(s.name);
            break;
        }
    }
    // The settings block shows when there are settings, or when a save, import or restore was cut
    // before any were added, so such a request still reports that nothing was written. A cut
    // reboot has no block. The nothing-written line also appears when only refused or missing
    // settings exist.
    if (!settings.isEmpty() || (cut && request != Request::Reboot)) {
        if (done.isEmpty() && widened.isEmpty())
            out.append(QStringLiteral("В устройство ничего не записано"));
        if (!done.isEmpty())
            out.append(QStringLiteral("Записано в устройство: ") + joined(done));
        if (!widened.isEmpty())
            out.append(QStringLiteral("В устройстве расширенные пределы: ") + joined(widened));
        if (!refused.isEmpty())
            out.append(QStringLiteral("Отклонено устройством: ") + joined(refused));
        if (!missing.isEmpty())
            out.append(QStringLiteral("Не записано в устройство: ") + joined(missing));
    }
    if (withSkipped)
        for (const SkippedPair& pair : skipped)
            out.append(pair.reason);
    // `withReboot` gates only NotRestarted and Unknown. NotSent shows when anything took or when
    // the request was itself a reboot, and shows nothing for a save that took nothing.
    switch (reboot) {
    case Reboot::NotNeeded:
    case Reboot::Confirmed:
        break;
    case Reboot::NotSent:
        if (tookAny())
            out.append(QStringLiteral("Устройство не перезагружено: записанные настройки, "
                                      "которым нужна перезагрузка, не действуют"));
        else if (request == Request::Reboot)
            out.append(QStringLiteral("Устройство не перезагружено"));
        break;
    case Reboot::NotRestarted:
        if (withReboot)
            out.append(QStringLiteral("Устройство не перезагрузилось: настройки, которым нужна "
                                      "перезагрузка, не действуют"));
        break;
    case Reboot::Unknown:
        if (withReboot)
            out.append(QStringLiteral(
                "Перезагрузка: не удалось проверить, перезагрузилось ли устройство"));
        break;
    }
    if (readAgain == ReadAgain::Partial)
        out.append(QStringLiteral("Не все показанные значения прочитаны заново"));
    return out;
}

// NotAttempted, and any value outside the enum, fall through to the final return.
QString RequestAccount::outcomeWord(Outcome outcome) {
    switch (outcome) {
    case Outcome::Confirmed:
        return QStringLiteral("confirmed");
    case Outcome::Widened:
        return QStringLiteral("widened");
    case Outcome::Refused:
        return QStringLiteral("refused");
    case Outcome::Failed:
        return QStringLiteral("failed");
    case Outcome::NotAttempted:
        break;
    }
    return QStringLiteral("not attempted");
}

// Unknown, and any value outside the enum, fall through to the final return.
QString RequestAccount::rebootWord(Reboot reboot) {
    switch (reboot) {
    case Reboot::NotNeeded:
        return QStringLiteral("not needed");
    case Reboot::Confirmed:
        return QStringLiteral("restarted");
    case Reboot::NotRestarted:
        return QStringLiteral("not restarted");
    case Reboot::NotSent:
        return QStringLiteral("not sent");
    case Reboot::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}
