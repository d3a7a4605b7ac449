/*
 * Builds a device_info by copying each given model, version and product text into its matching
 * field; nothing is checked or changed.
 */
#include "kelvo/device_info.hpp"

namespace kelvo {

device_info::device_info(std::string const& model, version const& bootloader, version const& platform,
                         version const& firmware, std::string const& product_color,
                         std::string const& product_design)
    : model_(model),
      bootloader_(bootloader),
      platform_(platform),
      firmware_(firmware),
      product_color_(product_color),
      product_design_(product_design)
{
}

}  // namespace kelvo
