/*
 * Lists the indices below n by stepping a stride modulo n; since stride and n share no factor,
 * each index appears exactly once.
 */
#include "platform/physics/bullet/BulletWorldState.h"

#include <numeric>

namespace bulletworld {
std::vector<size_t> ScatterOrder(size_t n) {
    std::vector<size_t> order(n);
    size_t stride = 1;
    for (size_t p : {7919u, 104729u, 1299709u, 15485863u})
        if (n % p != 0) {
            // For n = 100 the stride is 7919 % 100 = 19, giving 0, 19, 38.
            stride = p % (n ? n : 1);
            if (stride == 0) stride = 1;
            break;
        }
    if (std::gcd(stride, n ? n : 1) != 1) stride = 1;
    for (size_t i = 0, k = 0; i < n; ++i, k = (k + stride) % n) order[i] = k;
    return order;
}
}  // namespace bulletworld
