#include "store/SearchBuild.h"

#include <QObject>
#include <optional>
#include <string_view>

#include "store/Connection.h"
#include "store/SqlText.h"
#include "store/Statement.h"

namespace store {

namespace {

// Records read between two looks at whether the reading is to stop.
constexpr std::int64_t kRecordsBetweenLooks = 1024;

SearchReading read(const Connection::Alike& file, const std::string& table,
                   const std::vector<std::string>& fields, std::optional<size_t> orderedField,
                   const Progress& progress) {
    Connection connection;
    connection.openAlike(file, Connection::Use::Reading);
    std::string sql = "SELECT rowid";
    for (const std::string& f : fields) sql += ", " + quoteIdentifier(f);
    sql += " FROM " + quoteIdentifier(table) + " ORDER BY rowid";
    SearchTexts texts(fields.size());
    Statement st(connection, sql);
    std::vector<std::optional<std::string_view>> row(fields.size());
    bool ordered = orderedField.has_value();
    ProgressMeter meter(progress, 0, kRecordsBetweenLooks);
    for (std::int64_t n = 0; st.step(); ++n) {
        meter.update(n);
        if (!readRowTexts(st, 1, row, ordered ? orderedField : std::nullopt)) ordered = false;
        texts.append(st.columnInt(0), row);
    }
    // The last texts are in: what was given ahead of them and is not needed goes back.
    texts.giveBackAhead();
    std::optional<TextOrder> order;
    if (ordered) order.emplace(texts, *orderedField);
    return {std::move(texts), std::move(order)};
}

}  // namespace

bool readRowTexts(const Statement& statement, int first,
                  std::vector<std::optional<std::string_view>>& texts,
                  std::optional<size_t> orderedField) {
    const bool sorts =
        !orderedField || sortsAsText(statement, first + static_cast<int>(*orderedField));
    for (size_t i = 0; i < texts.size(); ++i) {
        const int column = first + static_cast<int>(i);
        texts[i] = statement.isNull(column)
                       ? std::nullopt
                       : std::optional<std::string_view>(statement.text(column));
    }
    return sorts;
}

SearchBuild::SearchBuild(Connection::Alike file, std::string table, std::vector<std::string> fields,
                         std::optional<size_t> orderedField, std::function<void()> afterRead,
                         std::function<void()> ended)
    : receiver_(std::make_unique<QObject>()),
      job_(
          [this, file = std::move(file), table = std::move(table), fields = std::move(fields),
           orderedField, afterRead = std::move(afterRead)](const Progress& progress) {
              SearchReading reading = read(file, table, fields, orderedField, progress);
              if (afterRead) afterRead();
              result_.emplace(std::move(reading));
          },
          receiver_.get(), std::move(ended)) {}

SearchBuild::~SearchBuild() = default;

bool SearchBuild::finished() const { return job_.finished(); }

void SearchBuild::wait() const { job_.wait(); }

SearchReading SearchBuild::take() {
    wait();
    if (const std::exception_ptr error = job_.error()) std::rethrow_exception(error);
    SearchReading reading = std::move(*result_);
    result_.reset();
    return reading;
}

}  // namespace store
