#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

class QWidget;

namespace store {
class Table;
}

namespace forms {

// Tells the user, without stopping them, that the address just committed for
// a site is already the address of another site (the same site by
// health::addressKey): a tip at the address field names the other site and
// its group. The commit itself is not touched.
class AddressHint : public QObject {
    Q_OBJECT
  public:
    AddressHint(store::Table& sites, QWidget* addressField);
    ~AddressHint() override;

    // Runs after each commit of the sites: looks for another site with the
    // address when the commit changed it.
    void committed();
    // The hint shown for the last commit; empty when there was none.
    const QString& text() const { return text_; }

  private:
    store::Table& sites_;
    QWidget* field_;
    int listener_ = 0;
    // The address of the site as it was when its edit began.
    std::string before_;
    QString text_;
};

}  // namespace forms
