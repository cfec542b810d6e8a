/*
 * Default state restorer behaviour: a merge is refused by returning false, whatever restorer is
 * offered.
 */
#include <qelundo/StateRestorer.h>

namespace qelundo {

StateRestorer::StateRestorer() noexcept = default;

StateRestorer::~StateRestorer() = default;

bool StateRestorer::MergeIn(StateRestorerPtr /*inRestorer*/)
{
    return false;
}

} // namespace qelundo
