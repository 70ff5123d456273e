#pragma once

#include <QLoggingCategory>

namespace bound {

// Errors a bound control turns into an empty cell or value instead of a
// report (it is painted or refreshed again and again, and the handler that
// moved the table reports the error itself). Messages name the table, the
// field and the error, never the texts of a record.
Q_DECLARE_LOGGING_CATEGORY(boundLog)

}  // namespace bound
