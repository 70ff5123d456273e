/*
 * Defines the logging category under the name sites.store.
 */
#include "store/StoreLog.h"

namespace store {

Q_LOGGING_CATEGORY(storeLog, "sites.store")

}  // namespace store
