/*
 * Keeps one serial descriptor aside in a process-wide slot guarded by a mutex. A hold's
 * construction opens the slot, keep fills it only while it is open and empty, takeBack empties it,
 * and the hold's end closes whatever is still kept.
 */
#include "Connection/PortHold.h"

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Held {
    std::mutex mutex;
    bool active = false;
    int fd = -1;
};

Held& held() {
    static Held h;
    return h;
}

} // namespace

PortHold::PortHold() {
    const std::lock_guard lock(held().mutex);
    held().active = true;
}

PortHold::~PortHold() {
    const std::lock_guard lock(held().mutex);
    held().active = false;
    if (held().fd >= 0)
        ::close(held().fd);
    held().fd = -1;
}

bool PortHold::keep(int fd) {
    const std::lock_guard lock(held().mutex);
    if (!held().active || held().fd >= 0)
        return false;
    held().fd = fd;
    return true;
}

int PortHold::takeBack(const std::string& path) {
    const std::lock_guard lock(held().mutex);
    const int fd = held().fd;
    if (fd < 0)
        return -1;
    held().fd = -1;
    struct stat kept {};
    struct stat named {};
    // Device and inode identify the node, so a kept descriptor of another port is closed rather
    // than handed back.
    if (::fstat(fd, &kept) == 0 && ::stat(path.c_str(), &named) == 0 &&
        kept.st_dev == named.st_dev && kept.st_ino == named.st_ino)
        return fd;
    ::close(fd);
    return -1;
}
