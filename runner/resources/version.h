/* Product name and version, shared by the resource script and the program's code.
   Plain #defines only, because the resource compiler reads this file too. */
#ifndef TORQUENIX_VERSION_H
#define TORQUENIX_VERSION_H

#define TORQUENIX_PRODUCT_NAME "TORQUENIX"

#define TORQUENIX_VERSION_MAJOR 19
#define TORQUENIX_VERSION_MINOR 1
#define TORQUENIX_VERSION_PATCH 1
#define TORQUENIX_VERSION_BUILD 403

#define TORQUENIX_STRINGIZE_(x) #x
#define TORQUENIX_STRINGIZE(x) TORQUENIX_STRINGIZE_(x)

/* "19.1.1": the version users see, e.g. in the window title. */
#define TORQUENIX_VERSION                             \
  TORQUENIX_STRINGIZE(TORQUENIX_VERSION_MAJOR) "."    \
  TORQUENIX_STRINGIZE(TORQUENIX_VERSION_MINOR) "."    \
  TORQUENIX_STRINGIZE(TORQUENIX_VERSION_PATCH)

/* "19.1.1.403": the four numbers of the version block, for the support log and the crash dumps' names. */
#define TORQUENIX_VERSION_NUMBERS_TEXT                \
  TORQUENIX_VERSION "." TORQUENIX_STRINGIZE(TORQUENIX_VERSION_BUILD)

/* "19.1.1+403": the build number appears only in the file's version block. */
#define TORQUENIX_VERSION_WITH_BUILD \
  TORQUENIX_VERSION "+" TORQUENIX_STRINGIZE(TORQUENIX_VERSION_BUILD)

#endif
