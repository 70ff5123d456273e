/*
 * Defines the logging category boundLog, whose output is filtered under "sites.bound".
 */
#include "bound/BoundLog.h"

namespace bound {

Q_LOGGING_CATEGORY(boundLog, "sites.bound")

}  // namespace bound
