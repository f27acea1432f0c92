#pragma once

// zelk-tune's exit statuses, by cause; scripts rely on them, so each keeps its number.
namespace TuneStatus {
// The device holds all that the command asked.
constexpr int HELD = 0;
// The link failed or was lost (also a request cut by a signal).
constexpr int LINK = 1;
// A usage, file or output error.
constexpr int USAGE = 2;
// verify found differences, or the device holds another value than the one written.
constexpr int DIFFERENCES = 3;
// The port cannot be opened (missing, busy, not allowed).
constexpr int PORT = 4;
// The device refused a request with an SDO abort.
constexpr int REFUSED = 5;
// After a write that needs it, the device did not restart, or its restart could not be proved.
constexpr int NOT_RESTARTED = 6;
} // namespace TuneStatus
