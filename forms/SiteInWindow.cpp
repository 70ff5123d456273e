/*
 * Keeps the main window in step with the data file when a site is shown or deleted, or after a
 * dialog's changes. Showing and deleting commit the site being edited before they touch the
 * tables; showing then goes through the settings row's group, and deleting ends in the same
 * rereading that dialogs use.
 */
#include "forms/SiteInWindow.h"

#include <algorithm>

#include "exchange/GroupList.h"
#include "forms/Unit_sites.h"
#include "health/Duplicates.h"
#include "platform/Messages.h"
#include "store/Schema.h"
#include "store/SearchIndex.h"

namespace forms {

namespace names = store::names;

bool showSiteInWindow(TForm_sites& window, std::int64_t rowid) {
    store::Connection& connection = window.ADOConnection_sites;
    const health::StoredGroup site = health::groupOfSite(connection, rowid);
    if (!site.stored) return false;
    const exchange::GroupList groups(connection);
    std::optional<long long> shown;
    // A group missing from the list could not be selected, so it counts as none and the all-groups
    // entry is tried.
    if (site.group && groups.indexOf(*site.group)) shown = site.group;
    if (!shown) shown = groups.allGroupsId();

    window.commitModifiedSite();
    if (shown) {
        // The group selector follows the settings row's group.
        window.ADOTable_chshh.edit();
        window.ADOTable_chshh.setField(names::settings::kGroup, store::Value(*shown));
        window.ADOTable_chshh.post();
    }
    window.ADOTable_sites.refresh();
    window.applyGroup();
    const auto& inView = window.ADOTable_sites.viewRowids();
    const auto it = std::find(inView.begin(), inView.end(), rowid);
    // The offset in the view's rowids is the record number, counted from 0; a site outside the
    // view causes no move.
    if (it != inView.end()) window.ADOTable_sites.moveTo(static_cast<int>(it - inView.begin()));
    window.raise();
    window.activateWindow();
    return true;
}

bool deleteSitesAfterAsking(TForm_sites& window, const std::vector<std::int64_t>& rowids) {
    // An empty list returns false without asking.
    if (rowids.empty() ||
        !platform::confirm(QStringLiteral("要删除选中的 %1 个网站吗?").arg(rowids.size())))
        return false;
    window.commitModifiedSite();
    health::deleteSites(window.ADOConnection_sites, rowids);
    rereadSites(window);
    return true;
}

void rereadSites(TForm_sites& window) {
    window.reopenGroupLists();
    // The view keeps its filter, a search too; sites gone from the file leave it.
    if (window.ADOTable_sites.active()) window.ADOTable_sites.refresh();
}

}  // namespace forms
