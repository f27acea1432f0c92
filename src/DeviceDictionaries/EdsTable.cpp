/*
 * Prints a failed dictionary look-up to standard error and aborts; %.*s bounds each view by its
 * size, since views carry no terminator.
 */
#include "DeviceDictionaries/EdsTable.h"

#include <cstdio>
#include <cstdlib>

void EdsTable::lookupFailed(std::string_view what, std::string_view name) {
    std::fprintf(stderr, "object dictionary: no %.*s named \"%.*s\"\n", int(what.size()),
                 what.data(), int(name.size()), name.data());
    std::abort();
}
