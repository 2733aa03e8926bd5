#pragma once
// Sample-by-sample mean of a set of cabinet responses (allocates).
#include <vector>

#include "fx-core/cabinet/cabinet_ir.hpp"

namespace fx_core::cabinet {

// Empty for an empty set or an empty first response; otherwise as long as
// the first response (the others are never longer).
std::vector<float> average_impulse_responses(const CabinetResponseSet& set);

}  // namespace fx_core::cabinet
