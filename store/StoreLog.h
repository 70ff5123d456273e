#pragma once

#include <QLoggingCategory>

namespace store {

// Errors the store turns into a fallback instead of raising them (the search
// index answering nothing and the engine answering instead). Messages name
// the table and the error, never the password or the texts of a record.
Q_DECLARE_LOGGING_CATEGORY(storeLog)

}  // namespace store
