// Symbol visibility for the qelundo-wx library: QELUNDO_WX_API marks what the
// shared library exports; everything else is hidden.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(QELUNDO_WX_STATIC)
#define QELUNDO_WX_API
#elif defined(QELUNDO_WX_BUILDING)
#define QELUNDO_WX_API __declspec(dllexport)
#else
#define QELUNDO_WX_API __declspec(dllimport)
#endif
#else
#define QELUNDO_WX_API __attribute__((visibility("default")))
#endif
