// Run state of the method-2 (superposition) analysis kept between calls.
#pragma once

#include <cstdint>

#include "store/array.hpp"

namespace consol1d {

struct Method2State {};

}  // namespace consol1d
