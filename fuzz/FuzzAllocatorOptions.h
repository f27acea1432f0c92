#pragma once

// AddressSanitizer's defaults for a fuzz target, before ASAN_OPTIONS (which may override them).
// Its quarantine of freed memory (256 MB by default), handed back to the system every few
// seconds, makes nearly every allocation of a run touch fresh pages: the page faults took more
// time than the code under test. A small quarantine still catches a use after free within an
// input, which is all one input does.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1";
}
