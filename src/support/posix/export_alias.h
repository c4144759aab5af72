// QEL_EXPORT_ALIAS(declaration, target) exports `target` a second time under the name
// of `declaration`, as one function: on Linux by a symbol alias. (Windows names the
// second exports in the module-definition file; its header of this name defines
// nothing.) The build puts this platform's folder on the library's include path.
#ifndef QELERROR_SUPPORT_EXPORT_ALIAS_H
#define QELERROR_SUPPORT_EXPORT_ALIAS_H

#define QEL_EXPORT_ALIAS(declaration, target) \
    QELERR_API declaration __attribute__((alias(#target)));

#endif
