#pragma once
#include <string>

// Sets the process time zone (TZ) for its lifetime and restores the previous
// setting afterwards. Not for tests that run threads reading the zone.
class time_zone_override {
public:
    explicit time_zone_override(std::string const& zone);
    ~time_zone_override();
    time_zone_override(time_zone_override const&) = delete;
    time_zone_override& operator=(time_zone_override const&) = delete;

private:
    bool had_zone_;
    std::string previous_;
};
