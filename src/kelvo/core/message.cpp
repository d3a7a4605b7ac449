#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {

message::~message() = default;

}  // namespace core
}  // namespace kelvo
