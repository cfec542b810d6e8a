/*
 * Answers Wx() with a value-initialized Implementation, using no wxWidgets header.
 */
#include "Workloads.h"

namespace qelundo::bench {

Implementation Wx()
{
    return {};
}

} // namespace qelundo::bench
