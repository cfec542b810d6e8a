// Symbol visibility for the qelcore stand-in library.
//
// QELCORE_API marks what the shared library exports; everything else is
// hidden. QELCORE_VISIBLE marks header-only types whose type information must
// be the same object in every module (base classes of exported classes).
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(QELCORE_STATIC)
#define QELCORE_API
#elif defined(QELCORE_BUILDING)
#define QELCORE_API __declspec(dllexport)
#else
#define QELCORE_API __declspec(dllimport)
#endif
#define QELCORE_VISIBLE
#else
#define QELCORE_API __attribute__((visibility("default")))
#define QELCORE_VISIBLE __attribute__((visibility("default")))
#endif
