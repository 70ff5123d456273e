#include "forms/AddressHint.h"

#include <QToolTip>
#include <QWidget>
#include <exception>
#include <memory>

#include "health/Duplicates.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/Table.h"

namespace forms {

namespace {

namespace names = store::names;

// How long the tip stays unless the mouse moves it away.
constexpr int kShownMs = 10000;

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString describe(const health::ListedSite& site) {
    const QString group = site.groupName.empty()
                              ? QStringLiteral("没有分组")
                              : QStringLiteral("分组 %1").arg(qs(site.groupName));
    return QStringLiteral("「%1」(%2)").arg(qs(site.name), group);
}

}  // namespace

AddressHint::AddressHint(store::Table& sites, QWidget* addressField)
    : QObject(addressField), sites_(sites), field_(addressField) {
    setObjectName(QStringLiteral("AddressHint"));
    listener_ = sites_.addListener([this](const store::TableChange& change) {
        if (change.event != store::TableEvent::StateChanged) return;
        // An edit starts from the stored site; a new site has no address yet.
        if (sites_.state() == store::TableState::Edit)
            before_ = sites_.text(names::kAddress);
        else if (sites_.state() == store::TableState::Insert)
            before_.clear();
    });
}

AddressHint::~AddressHint() { sites_.removeListener(listener_); }

void AddressHint::committed() {
    // An answer still on its way belongs to an earlier commit.
    lookup_.drop();
    text_.clear();
    const std::string address = sites_.text(names::kAddress);
    if (address == before_) return;
    before_ = address;
    auto others = std::make_shared<std::vector<health::ListedSite>>();
    lookup_.start(
        [others, file = sites_.connection().alike(), address,
         rowid = sites_.currentRowid()](const store::Progress& progress) {
            store::Connection connection;
            connection.openAlike(file, store::Connection::Use::Reading);
            connection.setProgress([&progress] { return progress(0, 0); });
            *others = health::sitesWithAddress(connection, address, rowid);
        },
        // The commit has happened; a hint that cannot be looked up is only left out.
        [this, others](const std::exception_ptr&) { show(*others); });
}

void AddressHint::show(const std::vector<health::ListedSite>& others) {
    if (!others.empty()) {
        text_ = QStringLiteral("这个网址已经收藏过: %1").arg(describe(others.front()));
        if (others.size() > 1) text_ += QStringLiteral(" 等 %1 个网站").arg(others.size());
        text_ += QStringLiteral("。");
        QToolTip::showText(field_->mapToGlobal(QPoint(0, field_->height())), text_, field_, {},
                           kShownMs);
    }
    emit lookedUp();
}

}  // namespace forms
