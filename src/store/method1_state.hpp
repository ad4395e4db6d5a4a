// Run state of the method-1 (equivalent-time) analysis kept between calls.
#pragma once

#include <cstdint>

#include "store/array.hpp"

namespace consol1d {

struct Method1State {};

}  // namespace consol1d
