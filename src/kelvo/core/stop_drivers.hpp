#pragma once
#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {

// Stops every driver (the last listener has been detached); their stops
// withdraw every link, which is processed after this message.
class stop_drivers : public message {
public:
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;
};

}  // namespace core
}  // namespace kelvo
