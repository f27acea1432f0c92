#pragma once

#include <sys/fsuid.h>
#include <sys/types.h>

// While it lives, the calling thread meets files as another user and group would: its file
// system ids change, and the kernel drops the capabilities that override file permissions and
// ownership (they come back at the end). Only root may do so; took() tells whether it did.
// Other threads are not affected.
class FileSystemUser {
public:
    FileSystemUser(uid_t uid, gid_t gid) {
        m_savedGid = gid_t(::setfsgid(gid));
        m_savedUid = uid_t(::setfsuid(uid));
        // An invalid id changes nothing and tells the current one.
        m_took = uid_t(::setfsuid(uid_t(-1))) == uid && gid_t(::setfsgid(gid_t(-1))) == gid;
    }
    ~FileSystemUser() {
        ::setfsuid(m_savedUid);
        ::setfsgid(m_savedGid);
    }
    FileSystemUser(const FileSystemUser&) = delete;
    FileSystemUser& operator=(const FileSystemUser&) = delete;

    bool took() const { return m_took; }

private:
    uid_t m_savedUid = 0;
    gid_t m_savedGid = 0;
    bool m_took = false;
};
