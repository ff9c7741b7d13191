#pragma once

// SANITIZED_BUILD is defined when a sanitizer instruments the build. A sanitizer keeps memory of its own (shadow
// memory, freed blocks held aside, its own allocator in place of the C library's), so that what a test measures
// of the process's memory or page faults, or sets on the C library's allocator, is the sanitizer's; such tests
// skip there. GCC tells of a sanitizer with its own macros, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif
