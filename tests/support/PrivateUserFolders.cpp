#include "PrivateUserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

const char* const rootVariable = "ZELK_PRIVATE_USER_FOLDERS";

std::string& rootPath() {
    static std::string path;
    return path;
}

pid_t& owner() {
    static pid_t pid = 0;
    return pid;
}

[[noreturn]] void fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "PrivateUserFolders: cannot make %s %s\n", what, path.c_str());
    std::_Exit(EXIT_FAILURE);
}

void setFolder(const char* variable, const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0)
        fail("folder", path);
    ::setenv(variable, path.c_str(), 1);
}

void removeFolders() {
    // A forked child that exits must not take its parent's folders away.
    if (rootPath().empty() || ::getpid() != owner())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(rootPath(), ignored);
}

// Before the C++ objects of the executable, so that nothing built at load time sees the user's
// folders.
__attribute__((constructor(101))) void setUpBeforeMain() {
    // A child of a test process makes its folder inside its parent's, which goes when the
    // parent ends, even where the child ends without cleaning up (std::_Exit, a kill).
    const char* parent = std::getenv(rootVariable);
    const char* tmp = std::getenv("TMPDIR");
    struct stat info {};
    const std::string base = parent && ::stat(parent, &info) == 0 && S_ISDIR(info.st_mode)
                                 ? parent
                                 : (tmp && *tmp ? tmp : "/tmp");
    std::string pattern = base + "/zelk-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fail("temporary folder", pattern);
    rootPath() = pattern;
    owner() = ::getpid();
    std::atexit(&removeFolders);
    ::setenv(rootVariable, pattern.c_str(), 1);

    // A display reached through the user's folders stays reachable: the X authority file is
    // found through HOME, a relative Wayland socket name through XDG_RUNTIME_DIR.
    const char* home = std::getenv("HOME");
    if (std::getenv("DISPLAY") && !std::getenv("XAUTHORITY") && home && *home)
        ::setenv("XAUTHORITY", (std::string(home) + "/.Xauthority").c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && *wayland != '/' && runtime && *runtime)
        ::setenv("WAYLAND_DISPLAY", (std::string(runtime) + '/' + wayland).c_str(), 1);

    setFolder("HOME", pattern + "/home");
    setFolder("XDG_CONFIG_HOME", pattern + "/config");
    setFolder("XDG_DATA_HOME", pattern + "/data");
    setFolder("XDG_CACHE_HOME", pattern + "/cache");
    setFolder("XDG_STATE_HOME", pattern + "/state");
    setFolder("XDG_RUNTIME_DIR", pattern + "/runtime");
}

} // namespace

const std::string& PrivateUserFolders::root() {
    return rootPath();
}
