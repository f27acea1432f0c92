#pragma once

#include <optional>
#include <utility>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

// The account `nobody`, for a check under another account than the test's; none unless the test
// runs as root, and none where there is no such account.
inline std::optional<std::pair<uid_t, gid_t>> otherAccount() {
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd* account = ::getpwnam("nobody");
    if (!account || account->pw_uid == 0)
        return std::nullopt;
    return std::make_pair(account->pw_uid, account->pw_gid);
}
