// Feeds arbitrary adapter output to the line parser in arbitrary splits. Every frame it yields
// must be well formed and must come back unchanged through the adapter line format.

#include "FuzzAllocatorOptions.h"

#include "Connection/SlcanBus.h"
#include "Connection/SlcanLineParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void checkFrame(const CanFrame& f) {
    check(f.id <= (f.extended ? 0x1FFFFFFFu : 0x7FFu));
    check(f.data.size() <= (f.fd ? 64u : 8u));
    check(!(f.remote && (f.fd || !f.data.empty())));
    if (!f.fd) {
        const std::string line = SlcanBus::frameLine(f);
        check(line.size() <= SlcanLineParser::maxLineLength + 1);
        const auto again =
            SlcanLineParser::parseLine(std::string_view(line).substr(0, line.size() - 1));
        check(again && again->id == f.id && again->extended == f.extended &&
              again->remote == f.remote && again->data == f.data);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    if (auto f = SlcanLineParser::parseLine(all))
        checkFrame(*f);

    // The first byte chooses the read size, as the serial line may cut anywhere.
    const std::size_t step = size > 0 ? 1 + data[0] % 32 : 1;
    SlcanLineParser parser;
    std::size_t frames = 0;
    for (std::size_t at = 0; at < all.size(); at += step) {
        parser.push(all.substr(at, step));
        while (auto f = parser.next()) {
            checkFrame(*f);
            ++frames;
        }
    }
    // Each frame needs a line of at least five characters and its terminator.
    check(frames <= size / 6);

    // The characters still to come are a lower bound: no frame line ends sooner, so a reader
    // that sleeps for them never sleeps past a frame's end.
    SlcanLineParser single;
    std::size_t earliestEnd = 0; // the first position at which the line may end as a frame
    for (std::size_t at = 0; at < all.size(); ++at) {
        if (const std::size_t toCome = single.charactersToLineEnd(); toCome > 0)
            earliestEnd = std::max(earliestEnd, at + toCome - 1);
        single.push(all.substr(at, 1));
        if (single.next())
            check(at >= earliestEnd);
        // A line ends at these, or gives way to a frame line that a frame letter begins.
        if (std::string_view("\r\n\atTrR").find(all[at]) != std::string_view::npos)
            earliestEnd = 0;
    }
    return 0;
}
