#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "health/Duplicates.h"

namespace forms {

// The sets of duplicates as rows of one list: each set's head row ("2 个网站"
// and the address, in bold, not selectable) followed by a row for each of
// its sites. The texts are made only for the rows a view paints, so that a
// list of hundreds of thousands of sites appears at once.
class DuplicateRows : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kName, kGroup, kAddress, kNotes, kColumns };
    // The rowid of a site's row; none for a head row.
    static constexpr int kRowidRole = Qt::UserRole;

    using Sets = std::vector<std::vector<health::ListedSite>>;

    explicit DuplicateRows(QObject* parent = nullptr);

    void setSets(Sets sets);
    std::size_t setCount() const { return sets_.size(); }
    std::size_t siteCount() const { return rows_.size() - sets_.size(); }
    // The site of a row; null for a head row.
    const health::ListedSite* siteAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    struct Row {
        std::uint32_t set;
        std::int32_t site;  // -1 for the set's head
    };
    Sets sets_;
    std::vector<Row> rows_;
};

}  // namespace forms
