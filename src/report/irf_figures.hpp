#pragma once
// The figures of the impulse responses: the responses to the positive and
// to the negative shock on one scale, to be drawn side by side, and the
// share of paths whose investment constraint binds beneath them.
#include "irf/impulse_response.hpp"
#include "plot/figure.hpp"

namespace torvale::htmlreport {

// Consumption, capital, output and gross investment, in percent, period by
// period after the shock of one sign; both signs' figures share the y range.
plot::Figure irf_figure(const irf::ImpulseResponses& r, bool positive);
// The share of the paths whose constraint binds, per period: the base paths
// and the paths after each shock.
plot::Figure irf_binding_figure(const irf::ImpulseResponses& r);

}  // namespace torvale::htmlreport
