// QEL_EXPORT_ALIAS(declaration, target) exports `target` a second time under the name
// of `declaration`: on Windows the module-definition file (exports.def) does it, so
// the macro writes nothing. The build puts this platform's folder on the library's
// include path.
#ifndef QELERROR_SUPPORT_EXPORT_ALIAS_H
#define QELERROR_SUPPORT_EXPORT_ALIAS_H

#define QEL_EXPORT_ALIAS(declaration, target)

#endif
