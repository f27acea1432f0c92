#pragma once

#include <string>

// While one lives, a serial line that closes keeps its descriptor, and with it the port's lock,
// aside, and the next open of the same port takes that descriptor back instead of opening anew:
// no other program can take the port in between (a restart's wait and reopen). Without a reopen
// the descriptor is closed when the hold ends. One hold at a time, in any thread.
class PortHold {
public:
    PortHold();
    ~PortHold();
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

    // For the serial line: true when the descriptor is kept (a hold lives), false to close it.
    static bool keep(int fd);
    // For the serial line: the kept descriptor when it is of the port at `path`, else -1 (a
    // kept one of another port is closed).
    static int takeBack(const std::string& path);
};
