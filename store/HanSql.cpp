#include "store/HanSql.h"

#include <sqlcipher/sqlite3.h>

#include <exception>
#include <memory>
#include <string_view>

#include "store/HanNeedle.h"
#include "store/StoreError.h"

namespace store {

namespace {

std::string_view textOf(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value)))
                : std::string_view();
}

void findsAsTyped(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    try {
        // The needle is made once per statement: the engine keeps it with
        // the second argument while that stays the same.
        const auto* needle = static_cast<const HanNeedle*>(sqlite3_get_auxdata(context, 1));
        std::unique_ptr<HanNeedle> unkept;
        if (!needle) {
            auto made = std::make_unique<HanNeedle>(textOf(args[1]));
            // The engine owns it from here, and deletes it at once when it cannot keep it.
            sqlite3_set_auxdata(context, 1, made.release(),
                                [](void* p) { delete static_cast<HanNeedle*>(p); });
            needle = static_cast<const HanNeedle*>(sqlite3_get_auxdata(context, 1));
            if (!needle) {
                unkept = std::make_unique<HanNeedle>(textOf(args[1]));
                needle = unkept.get();
            }
        }
        sqlite3_result_int(context, needle->foundIn(textOf(args[0])) ? 1 : 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

}  // namespace

void addFindsAsTyped(sqlite3* db) {
    const int rc =
        sqlite3_create_function_v2(db, kFindsAsTypedFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, findsAsTyped, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw StoreError(sqlite3_errmsg(db), rc & 0xff, sqlite3_extended_errcode(db));
}

}  // namespace store
