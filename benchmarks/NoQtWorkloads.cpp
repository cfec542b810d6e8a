/*
 * Answers Qt() with a value-initialized Implementation, using no Qt header.
 */
#include "Workloads.h"

namespace qelundo::bench {

Implementation Qt()
{
    return {};
}

} // namespace qelundo::bench
