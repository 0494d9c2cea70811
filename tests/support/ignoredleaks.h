#pragma once

// While one lives, what is allocated is not reported as leaked by the leak checker of the
// sanitizer builds: for a library's own leaks that a test cannot avoid.
#if defined(__SANITIZE_ADDRESS__)
#define LV_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LV_LEAK_CHECKER 1
#endif
#endif

#ifdef LV_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
using IgnoredLeaks = __lsan::ScopedDisabler;
#else
struct IgnoredLeaks {
    IgnoredLeaks() {} // user-provided: a const one needs no initialiser
};
#endif
