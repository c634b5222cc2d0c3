// Contract checks. Active in the sanitizer and fuzz builds (KX_CHECKS), where
// a broken contract aborts with its place; compiled out elsewhere, so they may
// sit on hot paths.
#pragma once

#if defined(KX_CHECKS)
#include <cstdio>
#include <cstdlib>
#define KX_ASSERT(cond)                                                       \
  do {                                                                        \
    if (!(cond)) {                                                            \
      std::fprintf(stderr, "%s:%d: contract broken: %s\n", __FILE__, __LINE__, \
                   #cond);                                                    \
      std::abort();                                                           \
    }                                                                         \
  } while (0)
#else
#define KX_ASSERT(cond) ((void)sizeof(!(cond)))
#endif
