/*
 * Sizes one residual's expectation in integrands: ms.nz when ms.mca is set, otherwise the fixed
 * innovation node count.
 */
#include "driver/work_budget.hpp"

#include "model/innovation.hpp"

namespace torvale::driver {

double integrands_per_residual(const model::ModelState& ms) {
  return ms.mca ? static_cast<double>(ms.nz) : static_cast<double>(model::InnovationNodes::kCount);
}

}  // namespace torvale::driver
