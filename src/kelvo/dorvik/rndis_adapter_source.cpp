/*
 * Defines the out-of-line destructors of the adapter source and its events interface.
 */
#include "kelvo/dorvik/rndis_adapter_source.hpp"

namespace kelvo {
namespace dorvik {

// Defaulted here, out of line, rather than in the header.
rndis_adapter_source::events::~events() = default;
rndis_adapter_source::~rndis_adapter_source() = default;

}  // namespace dorvik
}  // namespace kelvo
