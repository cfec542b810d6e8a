/*
 * Supplies hook bodies that do nothing with the action they are handed.
 */
#include <qelundo/MultiUndoerHooks.h>

namespace qelundo {

MultiUndoerHooks::~MultiUndoerHooks() = default;

void MultiUndoerHooks::BeforePost(ActionPtr /*inAction*/)
{ }
// PostAction also calls this when the post throws, before rethrowing, so a call does not prove
// success.
void MultiUndoerHooks::AfterPost(ActionPtr /*inAction*/)
{ }
void MultiUndoerHooks::BeforeUndo(ActionPtr /*inAction*/)
{ }
void MultiUndoerHooks::AfterUndo(ActionPtr /*inAction*/)
{ }
void MultiUndoerHooks::BeforeRedo(ActionPtr /*inAction*/)
{ }
void MultiUndoerHooks::AfterRedo(ActionPtr /*inAction*/)
{ }

} // namespace qelundo
