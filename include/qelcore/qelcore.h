// Everything of the qelcore stand-in core library.
#pragma once

#include <qelcore/Debug.h>
#include <qelcore/Error.h>
#include <qelcore/Localizer.h>
#include <qelcore/RefCountedObject.h>
#include <qelcore/UTF16String.h>
