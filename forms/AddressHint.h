#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "health/Duplicates.h"
#include "store/BackgroundJob.h"

class QWidget;

namespace store {
class Table;
}

namespace forms {

// Tells the user, without stopping them, that the address just committed for
// a site is already the address of another site (the same site by
// health::addressKey): a tip at the address field names the other site and
// its group. The commit itself is not touched. Finding the other site reads
// every address of the file, so it runs on a thread of its own, on a
// connection of its own, and the tip follows a moment later.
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

  signals:
    // A lookup that committed() started has ended, with a hint or without.
    void lookedUp();

  private:
    void show(const std::vector<health::ListedSite>& others);

    store::Table& sites_;
    QWidget* field_;
    int listener_ = 0;
    // The address of the site as it was when its edit began.
    std::string before_;
    QString text_;
    // Only the newest lookup's answer is shown.
    store::LatestJob lookup_;
};

}  // namespace forms
