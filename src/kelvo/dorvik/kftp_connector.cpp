#include "kelvo/dorvik/kftp_connector.hpp"

#include "kelvo/core/connection.hpp"

namespace kelvo {
namespace dorvik {

kftp_connector::~kftp_connector() = default;

}  // namespace dorvik
}  // namespace kelvo
