#include "forms/Unit_fz.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QPushButton>
#include <array>

#include "bound/DBGrid.h"
#include "bound/DataSource.h"
#include "bound/Guard.h"
#include "forms/Fonts.h"
#include "forms/Unit_sites.h"
#include "platform/Messages.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/Table.h"
#include "store/Transaction.h"

namespace {

using store::TableState;
using store::Value;
namespace names = store::names;

// The name a new group starts with.
const char* const kNewGroupName = "分组";

constexpr int kIdCount = 256;

QPushButton* button(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(forms::songti(12));
    b->setAutoDefault(false);
    b->setGeometry(left, top, 75, 25);
    return b;
}

bool editing(const store::Table& t) {
    return t.state() == TableState::Edit || t.state() == TableState::Insert;
}

}  // namespace

TForm_fz::TForm_fz(TForm_sites& sites)
    : QDialog(&sites, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      sites_(sites) {
    setObjectName(QStringLiteral("TForm_fz"));
    setWindowTitle(QStringLiteral("分组"));
    setFont(forms::songti(12));
    setFixedSize(205, 323);

    DBGrid_fz = new bound::DBGrid(this);
    DBGrid_fz->setObjectName(QStringLiteral("DBGrid_fz"));
    DBGrid_fz->setFont(forms::songti(12));
    DBGrid_fz->horizontalHeader()->setFont(forms::formFont());
    DBGrid_fz->setGeometry(1, 1, 113, 321);
    DBGrid_fz->setColumns({{QString::fromUtf8(names::kGroupName), QStringLiteral("分组")}});
    DBGrid_fz->setColumnWidth(0, 78);

    Button_zj = button(this, "Button_zj", QStringLiteral("增加"), 122, 8);
    Button_shch = button(this, "Button_shch", QStringLiteral("删除"), 122, 36);
    Button_sy = button(this, "Button_sy", QStringLiteral("上移"), 122, 63);
    Button_xy = button(this, "Button_xy", QStringLiteral("下移"), 122, 91);
    Button_bc = button(this, "Button_bc", QStringLiteral("保存"), 121, 119);
    Button_fh = button(this, "Button_fh", QStringLiteral("返回"), 121, 147);

    const std::array<QWidget*, 7> order = {DBGrid_fz, Button_zj, Button_shch, Button_sy,
                                           Button_xy, Button_bc, Button_fh};
    for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

    connect(Button_zj, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_fz::Button_zjClick));
    connect(Button_shch, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_fz::Button_shchClick));
    connect(Button_sy, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_fz::Button_syClick));
    connect(Button_xy, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_fz::Button_xyClick));
    connect(Button_bc, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_fz::Button_bcClick));
    connect(Button_fh, &QPushButton::clicked, this, &QDialog::reject);

    bound::DataSource* source = sites_.DataSource_fz;
    connect(source, &bound::DataSource::stateChanged, this, &TForm_fz::updatePostButton);
    connect(source, &bound::DataSource::opened, this, &TForm_fz::updatePostButton);
    connect(source, &bound::DataSource::closed, this, &TForm_fz::updatePostButton);
    updatePostButton();
}

TForm_fz::~TForm_fz() = default;

void TForm_fz::showModalFor(TForm_sites& sites) {
    TForm_fz dialog(sites);
    dialog.DBGrid_fz->setDataSource(sites.DataSource_fz);
    dialog.exec();
}

store::Table& TForm_fz::groups() const { return sites_.ADOTable_fz; }

void TForm_fz::updatePostButton() { Button_bc->setEnabled(editing(groups())); }

bool TForm_fz::num() {
    std::array<bool, kIdCount> used{};
    store::Table& t = groups();
    for (t.first(); !t.eof(); t.next()) {
        const Value id = t.field(names::kGroupId);
        if (id.isNull()) continue;
        const long long n = id.asInt();
        if (n >= 0 && n < kIdCount) used[static_cast<size_t>(n)] = true;
    }
    for (int id = 0; id < kIdCount; ++id) {
        if (!used[static_cast<size_t>(id)]) {
            xinfz = id;
            return true;
        }
    }
    return false;
}

void TForm_fz::Button_zjClick() {
    if (!num()) {
        platform::showInfo(QStringLiteral("分组已满,不能再增加分组!"));
        return;
    }
    store::Table& t = groups();
    t.append();
    t.setField(names::kGroupName, Value(kNewGroupName));
    t.setField(names::kGroupId, Value(xinfz));
    t.post();
    DBGrid_fz->focusCurrentCell();
}

void TForm_fz::Button_shchClick() {
    store::Table& t = groups();
    if (t.recordCount() > 0 && t.text(names::kGroupName) != names::kAllGroups) t.remove();
}

// Exchanges the contents of the current row and the one before it, so that
// every id stays with its name and only the order of the list changes; the
// moved group ends up current. Both rows are written in one transaction: a
// failure between them would otherwise leave one group twice and lose the
// other.
void TForm_fz::exchangeWithPrior() {
    store::Table& t = groups();
    const Value a = t.field(names::kGroupId);
    const Value nameA = t.field(names::kGroupName);
    t.prior();
    const Value b = t.field(names::kGroupId);
    const Value nameB = t.field(names::kGroupName);
    try {
        store::Transaction transaction(t.connection());
        t.edit();
        t.setField(names::kGroupId, a);
        t.setField(names::kGroupName, nameA);
        t.post();
        t.next();
        t.edit();
        t.setField(names::kGroupId, b);
        t.setField(names::kGroupName, nameB);
        t.post();
        transaction.commit();
    } catch (...) {
        t.cancel();
        t.refresh();
        throw;
    }
    t.prior();
}

void TForm_fz::Button_syClick() {
    // A row being typed into is committed and an untouched new row dropped,
    // so that the exchange starts from stored rows only.
    groups().settle();
    if (groups().recNo() <= 1) return;
    exchangeWithPrior();
}

void TForm_fz::Button_xyClick() {
    groups().settle();
    store::Table& t = groups();
    if (t.recNo() < 1 || t.recNo() >= t.recordCount()) return;
    t.next();
    exchangeWithPrior();
    t.next();
}

void TForm_fz::Button_bcClick() {
    if (editing(groups())) groups().post();
}

// A name typed into the grid and not yet committed would be dropped by the
// reopening of the table; it is committed instead, also when it still sits in
// the grid's cell editor.
void TForm_fz::commitTypedName() {
    if (groups().active()) groups().settle();
}

void TForm_fz::done(int result) {
    // The dialog closes even when the store fails here; the error is still
    // reported, but the user is never kept in the dialog.
    bound::guarded([this] { commitTypedName(); });
    bound::guarded([this] { sites_.reopenGroupLists(); });
    QDialog::done(result);
}
