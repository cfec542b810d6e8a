// Symbol visibility for the qelundo library: QELUNDO_API marks what the
// shared library exports; everything else is hidden.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(QELUNDO_STATIC)
#define QELUNDO_API
#elif defined(QELUNDO_BUILDING)
#define QELUNDO_API __declspec(dllexport)
#else
#define QELUNDO_API __declspec(dllimport)
#endif
#else
#define QELUNDO_API __attribute__((visibility("default")))
#endif
