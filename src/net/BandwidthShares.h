#pragma once
// How a cap on all lines of one direction is shared among them: max-min
// fairly. A line that asks for less than an even share keeps what it asks
// for; what it leaves is split evenly among the others, again and again,
// until every line either has what it asks for or the same share as every
// other line that wants more. The shares add up to the cap (or to what the
// lines ask for together, when that is less), never more.
#include <cstdint>
#include <vector>

// `demands`: each line's own rate in bytes per second (its own limit); `cap`:
// the limit on their sum, 0 for none. Returns each line's rate, in the same
// order: its demand when there is no cap.
std::vector<std::int64_t> MaxMinShares(std::int64_t cap, const std::vector<std::int64_t>& demands);
