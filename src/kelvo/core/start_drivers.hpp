#pragma once
#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {

// Starts every driver (the first listener has been attached).
class start_drivers : public message {
public:
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;
};

}  // namespace core
}  // namespace kelvo
