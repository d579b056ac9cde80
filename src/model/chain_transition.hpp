#pragma once
// The Markov chain's transition from any z, not only from its grid points.
#include "model/model_state.hpp"

namespace torvale::model {

// Transition probabilities from an arbitrary z onto ms.zgrid (Tauchen's formula), p: nz.
void ARMC1(const ModelState& ms, double z, double* p);

}  // namespace torvale::model
