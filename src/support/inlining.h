// Inlining the hot lookups' path needs: GCC keeps a function a call for its size even
// where its caller's register saves cost more than its body.
#ifndef QELERROR_SUPPORT_INLINING_H
#define QELERROR_SUPPORT_INLINING_H

#if defined(__GNUC__)
#define QEL_ALWAYS_INLINE __attribute__((always_inline))
#define QEL_NOINLINE __attribute__((noinline))
#else
#define QEL_ALWAYS_INLINE
#define QEL_NOINLINE
#endif

#endif
