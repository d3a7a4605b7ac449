#pragma once
#include "kelvo/dorvik/notification_sink.hpp"

namespace kelvo {
namespace dorvik {

// Posts a network link's device notifications to the library's engine.
class engine_notification_sink : public notification_sink {
public:
    static engine_notification_sink& instance();

    void notification_received(unsigned long long device_id, int id, std::string const& parameters) override;
    void idling(unsigned long long device_id) override;
};

}  // namespace dorvik
}  // namespace kelvo
