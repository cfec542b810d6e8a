// Symbol visibility for the qelundo-qt library: QELUNDO_QT_API marks what the
// shared library exports; everything else is hidden.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(QELUNDO_QT_STATIC)
#define QELUNDO_QT_API
#elif defined(QELUNDO_QT_BUILDING)
#define QELUNDO_QT_API __declspec(dllexport)
#else
#define QELUNDO_QT_API __declspec(dllimport)
#endif
#else
#define QELUNDO_QT_API __attribute__((visibility("default")))
#endif
