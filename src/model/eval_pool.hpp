#pragma once
// One evaluation state per thread of a team, created once per run: thread t
// evaluates only with state(t), so the threads never share scratch space.
#include <memory>
#include <vector>

#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::model {

class EvalPool {
 public:
  // ms and team must outlive the pool.
  EvalPool(const ModelState& ms, const toolbox::Team& team);

  const toolbox::Team& team() const { return *team_; }
  int size() const { return static_cast<int>(states_.size()); }
  EvalState& state(int t) { return *states_[static_cast<std::size_t>(t)]; }

  // Residuals evaluated with all states, less those discounted: the count a
  // run on one thread would show.
  long long residuals() const;
  // Takes back residuals that were evaluated only because the work was
  // spread (nodes after the first NaN of an integral, which one thread
  // would not have reached).
  void discount(long long residuals) { discounted_ += residuals; }

  // Scratch of the calling forms over the pool, sized once.
  std::vector<double> values;        // a value per residual or integration node
  std::vector<unsigned char> flags;  // the flag each left
  std::vector<double> zs, ks;        // the states of the collocation residuals

 private:
  const toolbox::Team* team_;
  std::vector<std::unique_ptr<EvalState>> states_;
  long long discounted_ = 0;
};

}  // namespace torvale::model
