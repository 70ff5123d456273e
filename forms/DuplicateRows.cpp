#include "forms/DuplicateRows.h"

#include <QFont>
#include <utility>

namespace forms {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

DuplicateRows::DuplicateRows(QObject* parent) : QAbstractTableModel(parent) {}

void DuplicateRows::setSets(Sets sets) {
    beginResetModel();
    sets_ = std::move(sets);
    rows_.clear();
    std::size_t rows = sets_.size();
    for (const auto& set : sets_) rows += set.size();
    rows_.reserve(rows);
    for (std::size_t s = 0; s < sets_.size(); ++s) {
        rows_.push_back({static_cast<std::uint32_t>(s), -1});
        for (std::size_t i = 0; i < sets_[s].size(); ++i)
            rows_.push_back({static_cast<std::uint32_t>(s), static_cast<std::int32_t>(i)});
    }
    endResetModel();
}

const health::ListedSite* DuplicateRows::siteAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    const Row& r = rows_[static_cast<std::size_t>(row)];
    return r.site < 0 ? nullptr : &sets_[r.set][static_cast<std::size_t>(r.site)];
}

int DuplicateRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DuplicateRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant DuplicateRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    const auto& set = sets_[r.set];
    if (r.site < 0) {
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (role != Qt::DisplayRole) return {};
        if (index.column() == kName) return QStringLiteral("%1 个网站").arg(set.size());
        if (index.column() == kAddress) return qs(set.front().address);
        return {};
    }
    const health::ListedSite& site = set[static_cast<std::size_t>(r.site)];
    if (role == kRowidRole) return QVariant::fromValue<qlonglong>(site.rowid);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case kName:
            return qs(site.name);
        case kGroup:
            return qs(site.groupName);
        case kAddress:
            return qs(site.address);
        case kNotes:
            return qs(site.notesLine);
        default:
            return {};
    }
}

Qt::ItemFlags DuplicateRows::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return siteAt(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

QVariant DuplicateRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QString titles[] = {QStringLiteral("网站"), QStringLiteral("分组"),
                                     QStringLiteral("网址"), QStringLiteral("内容")};
    return section >= 0 && section < kColumns ? titles[section] : QVariant();
}

}  // namespace forms
