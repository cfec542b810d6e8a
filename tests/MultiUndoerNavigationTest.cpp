#include <qelundo/MultiUndoer.h>

#include "support/Recorder.h"
