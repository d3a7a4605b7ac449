#pragma once
#include "kelvo/core/driver.hpp"

namespace kelvo {
namespace core {

// The creator of driver type T. A driver's source file registers it with
//   static bool const registered =
//       (driver_factory::instance().insert(&driver_registerer<T>::constructor), true);
template <class T>
class driver_registerer {
public:
    static driver* constructor() { return new T(); }
};

}  // namespace core
}  // namespace kelvo
