#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "health/Duplicates.h"

namespace forms {

// The sets of duplicates as rows of one list: each set's head row ("2 个网站"
// and the address, in bold, not selectable) followed by a row for each of
// its sites. The texts are made only for the rows a view paints, and the
// sets are held in a few large blocks, made on the thread that found them,
// so that a list of hundreds of thousands of sites appears and goes at once.
class DuplicateRows : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { kName, kGroup, kAddress, kNotes, kColumns };

    using Sets = std::vector<std::vector<health::ListedSite>>;

    // The sets as the list holds them.
    class List {
      public:
        List() = default;
        explicit List(const Sets& sets);
        std::size_t setCount() const { return setCount_; }
        std::size_t siteCount() const { return rowids_.size(); }

      private:
        friend class DuplicateRows;
        struct Row {
            std::uint32_t set;
            std::uint32_t first;  // the set's first site
            std::int32_t site;    // within the set; -1 for the set's head
        };
        std::string_view text(std::size_t site, int column) const;

        std::size_t setCount_ = 0;
        std::vector<Row> rows_;
        std::vector<std::uint32_t> setSizes_;  // per set
        std::vector<std::int64_t> rowids_;     // per site
        // The sites' texts one after another, four a site in the columns'
        // order, each ending where ends_ says.
        std::string texts_;
        std::vector<std::size_t> ends_;
    };

    explicit DuplicateRows(QObject* parent = nullptr);

    void setList(List list);
    std::size_t setCount() const { return list_.setCount(); }
    std::size_t siteCount() const { return list_.siteCount(); }
    // Whether a row is a site's (not a set's head).
    bool isSite(int row) const;
    // The rowid and the address of a site's row.
    std::int64_t rowid(int row) const;
    QString address(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    // The site of a site's row, counted over all sets.
    std::size_t siteOf(int row) const;

    List list_;
};

}  // namespace forms
