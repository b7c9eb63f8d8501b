#pragma once
// Compiler attributes for the few hot paths that measure a difference with them, in one place; a compiler without
// them gets the plain function.

#if defined(__GNUC__)
#define TAVRIN_ALWAYS_INLINE inline __attribute__((always_inline))
#define TAVRIN_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define TAVRIN_ALWAYS_INLINE __forceinline
#define TAVRIN_NOINLINE __declspec(noinline)
#else
#define TAVRIN_ALWAYS_INLINE inline
#define TAVRIN_NOINLINE
#endif
