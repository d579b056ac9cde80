#pragma once
// Whether a run fits into the memory its process may take.
#include <optional>
#include <string>

#include "memory/need.hpp"
#include "memory/room.hpp"

namespace torvale::memory {

// Empty when the need's peak fits into the room; otherwise the line that
// says so, naming the need, its largest part and the limit, e.g.
//   the run needs about 393 MB of memory at its peak (224 MB of it for the
//   DM regression: nobs=4000000 observations of 2*lags+1 = 5 instruments),
//   more than the 374 MB this process may use under its address-space limit
//   (ulimit -v: 400 MB, 26.2 MB in use)
std::optional<std::string> shortfall(const MemoryNeed& need, const MemoryRoom& room);

}  // namespace torvale::memory
