#include "net/BandwidthShares.h"

#include <algorithm>
#include <numeric>

std::vector<std::int64_t> MaxMinShares(std::int64_t cap, const std::vector<std::int64_t>& demands) {
    std::vector<std::int64_t> shares(demands.size(), 0);
    for (std::size_t i = 0; i < demands.size(); ++i)
        shares[i] = std::max<std::int64_t>(demands[i], 0);
    if (cap <= 0 || demands.empty())
        return shares;
    // Lines in the order of their demands: the smallest are satisfied first.
    std::vector<std::size_t> order(demands.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return shares[a] < shares[b]; });
    std::int64_t left = cap;
    std::size_t waiting = order.size();
    for (std::size_t k = 0; k < order.size(); ++k, --waiting) {
        const std::size_t line = order[k];
        const std::int64_t even = left / static_cast<std::int64_t>(waiting);
        if (shares[line] <= even) {
            left -= shares[line]; // asks for less than an even share: keeps it
            continue;
        }
        // This line and every one after it want more than an even share of
        // what is left: they share it evenly, the remainder byte by byte.
        const std::int64_t extra = left % static_cast<std::int64_t>(waiting);
        for (std::size_t j = k; j < order.size(); ++j)
            shares[order[j]] = even + (static_cast<std::int64_t>(j - k) < extra ? 1 : 0);
        break;
    }
    return shares;
}
