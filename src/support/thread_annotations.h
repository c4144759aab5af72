// Clang's thread-safety annotations: which lock guards which data, and which functions
// take, release or need it. Built with clang's -Wthread-safety, a use of guarded data
// without its lock is an error; other compilers ignore them.
#ifndef QELERROR_SUPPORT_THREAD_ANNOTATIONS_H
#define QELERROR_SUPPORT_THREAD_ANNOTATIONS_H

#if defined(__clang__)
#define QEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QEL_THREAD_ANNOTATION(x)
#endif

#define QEL_CAPABILITY(name) QEL_THREAD_ANNOTATION(capability(name))
#define QEL_SCOPED_CAPABILITY QEL_THREAD_ANNOTATION(scoped_lockable)
#define QEL_GUARDED_BY(lock) QEL_THREAD_ANNOTATION(guarded_by(lock))
#define QEL_REQUIRES(...) QEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QEL_EXCLUDES(...) QEL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define QEL_ACQUIRE(...) QEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QEL_RELEASE(...) QEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// For the few functions that take a lock in one call and release it in another.
#define QEL_NO_THREAD_SAFETY_ANALYSIS QEL_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif
