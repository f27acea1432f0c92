#include "Connection/CanBus.h"

#include <stdexcept>

namespace {
class UnavailableFactory : public CanBusFactory {
public:
    std::unique_ptr<CanBus> open(const QString&, int, int) override {
        throw std::runtime_error("the slcan adapter layer is not built yet");
    }
};
} // namespace

std::shared_ptr<CanBusFactory> defaultCanBusFactory() {
    return std::make_shared<UnavailableFactory>();
}
