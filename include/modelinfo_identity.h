/** @file
 * modelinfo_identity: the identity values of `HKEY_LOCAL_MACHINE\SOFTWARE\ORVA`
 * as both interfaces name them, and the sizes of the identification's texts.
 * Included by modelinfo.h and modelinfo_c.h; C99 and C++ alike.
 */
#ifndef MODELINFO_IDENTITY_H
#define MODELINFO_IDENTITY_H

/* The identity values, as the C interface names them. */
#define MODELINFO_SYSTEM_CONFIGURATION 0 /**< value SystemConfiguration */
#define MODELINFO_MODEL_NAME 1           /**< value ModelName */
#define MODELINFO_SERIAL_NUMBER 2        /**< value SerialNumber */

/** The most the identification writes into the name, terminator included:
 * GetModelInfo's `name`, modelinfo_identify's `name_size`. */
#define MODELINFO_NAME_SIZE 21
/** The most the identification writes into the serial number, terminator
 * included: GetModelInfo's `serial`, modelinfo_identify's `serial_size`. */
#define MODELINFO_SERIAL_SIZE 3

#endif /* MODELINFO_IDENTITY_H */
