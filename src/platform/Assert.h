#pragma once
// TOVREL_ASSERT(condition, what): a check of how the program is used from
// inside (a call from the wrong thread, say), never of outside input. It is
// checked when TOVREL_ASSERTS is defined (Debug and sanitizer builds; the
// release-like builds define NDEBUG, so plain assert is off there), where a
// false condition prints `what` with its place and aborts. Elsewhere the
// condition is not evaluated and the code goes on as written after it.
#include <cstdio>
#include <cstdlib>

namespace platform {

[[noreturn]] inline void AssertFailed(const char* condition, const char* what, const char* file,
                                      int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, condition, what);
    std::abort();
}

} // namespace platform

#ifdef TOVREL_ASSERTS
#define TOVREL_ASSERT(condition, what)                                                             \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::platform::AssertFailed(#condition, what, __FILE__, __LINE__))
#else
#define TOVREL_ASSERT(condition, what) static_cast<void>(0)
#endif
