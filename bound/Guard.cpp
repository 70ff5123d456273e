#include "bound/Guard.h"

#include <QString>
#include <exception>

#include "platform/Messages.h"
#include "store/StoreError.h"

namespace bound {

void guarded(const std::function<void()>& handler) noexcept {
    try {
        try {
            handler();
        } catch (const store::ConflictError& e) {
            // Another window changed the record: the user is told, nothing failed.
            platform::showInfo(QString::fromUtf8(e.what()));
        } catch (const std::exception& e) {
            platform::reportError(QString::fromUtf8(e.what()));
        } catch (...) {
            platform::reportError(QStringLiteral("未知错误"));
        }
    } catch (...) {
        // Showing the report failed as well; the event loop still goes on.
    }
}

}  // namespace bound
