#include "forms/DuplicateRows.h"

#include <QFont>
#include <utility>

namespace forms {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

DuplicateRows::List::List(const Sets& sets) : setCount_(sets.size()) {
    std::size_t sites = 0;
    for (const auto& set : sets) sites += set.size();
    rows_.reserve(sets.size() + sites);
    setSizes_.reserve(sets.size());
    rowids_.reserve(sites);
    ends_.reserve(sites * kColumns);
    for (const auto& set : sets) {
        const auto index = static_cast<std::uint32_t>(setSizes_.size());
        const auto first = static_cast<std::uint32_t>(rowids_.size());
        rows_.push_back({index, first, -1});
        setSizes_.push_back(static_cast<std::uint32_t>(set.size()));
        for (std::size_t i = 0; i < set.size(); ++i) {
            const health::ListedSite& site = set[i];
            rows_.push_back({index, first, static_cast<std::int32_t>(i)});
            rowids_.push_back(site.rowid);
            for (const std::string* text :
                 {&site.name, &site.groupName, &site.address, &site.notesLine}) {
                texts_ += *text;
                ends_.push_back(texts_.size());
            }
        }
    }
}

std::string_view DuplicateRows::List::text(std::size_t site, int column) const {
    const std::size_t at = site * kColumns + static_cast<std::size_t>(column);
    const std::size_t begin = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(texts_).substr(begin, ends_[at] - begin);
}

DuplicateRows::DuplicateRows(QObject* parent) : QAbstractTableModel(parent) {}

void DuplicateRows::setList(List list) {
    beginResetModel();
    // The old list goes after the view has let go of its rows.
    std::swap(list_, list);
    endResetModel();
}

bool DuplicateRows::isSite(int row) const {
    return row >= 0 && row < rowCount() && list_.rows_[static_cast<std::size_t>(row)].site >= 0;
}

std::size_t DuplicateRows::siteOf(int row) const {
    const List::Row& r = list_.rows_[static_cast<std::size_t>(row)];
    return r.first + static_cast<std::size_t>(r.site);
}

std::int64_t DuplicateRows::rowid(int row) const {
    return isSite(row) ? list_.rowids_[siteOf(row)] : -1;
}

QString DuplicateRows::address(int row) const {
    return isSite(row) ? qs(list_.text(siteOf(row), kAddress)) : QString();
}

int DuplicateRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_.rows_.size());
}

int DuplicateRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant DuplicateRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const List::Row& r = list_.rows_[static_cast<std::size_t>(index.row())];
    if (r.site < 0) {
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (role != Qt::DisplayRole) return {};
        if (index.column() == kName) return QStringLiteral("%1 个网站").arg(list_.setSizes_[r.set]);
        if (index.column() == kAddress) return qs(list_.text(r.first, kAddress));
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    return qs(list_.text(siteOf(index.row()), index.column()));
}

Qt::ItemFlags DuplicateRows::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return isSite(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

QVariant DuplicateRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QString titles[] = {QStringLiteral("网站"), QStringLiteral("分组"),
                                     QStringLiteral("网址"), QStringLiteral("内容")};
    return section >= 0 && section < kColumns ? titles[section] : QVariant();
}

}  // namespace forms
