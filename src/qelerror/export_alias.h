// QEL_EXPORT_ALIAS(declaration, target) exports `target` a second time under the name
// of `declaration`, as one function. On Windows the module-definition file does it.
#ifndef QELERROR_EXPORT_ALIAS_H
#define QELERROR_EXPORT_ALIAS_H

#if defined(_WIN32)
#define QEL_EXPORT_ALIAS(declaration, target)
#else
#define QEL_EXPORT_ALIAS(declaration, target) \
    QELERR_API declaration __attribute__((alias(#target)));
#endif

#endif
