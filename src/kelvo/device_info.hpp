/*
 * A plain value holder: each field has a getter returning a const reference and a setter that
 * assigns a copy, with no checks between fields and no link between the versions.
 */
#pragma once
#include <string>

#include "kelvo/version.hpp"

namespace kelvo {

// What a training computer says of itself: its model, the versions of its
// bootloader, platform and firmware, and its product colour and design.
class device_info {
public:
    // Leaves the texts empty and each version as version's default.
    device_info() = default;
    device_info(std::string const& model, version const& bootloader, version const& platform,
                version const& firmware, std::string const& product_color, std::string const& product_design);

    // A returned reference names the field itself, so it shows later setter calls while this
    // object lives.
    std::string const& model() const { return model_; }
    version const& bootloader() const { return bootloader_; }
    version const& platform() const { return platform_; }
    version const& firmware() const { return firmware_; }
    std::string const& product_color() const { return product_color_; }
    std::string const& product_design() const { return product_design_; }

    // Each setter replaces one field; the others stay as they are.
    void model(std::string const& value) { model_ = value; }
    void bootloader(version const& value) { bootloader_ = value; }
    void platform(version const& value) { platform_ = value; }
    void firmware(version const& value) { firmware_ = value; }
    void product_color(std::string const& value) { product_color_ = value; }
    void product_design(std::string const& value) { product_design_ = value; }

private:
    std::string model_;
    version bootloader_;
    version platform_;
    version firmware_;
    std::string product_color_;
    std::string product_design_;
};

}  // namespace kelvo
