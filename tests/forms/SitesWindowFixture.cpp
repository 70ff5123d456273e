/*
 * Fills a data file with two groups and five sites and opens the main window on it for tests to
 * drive. The rows go in through a connection that is closed before a window opens; later reads and
 * writes use the window's own connection. openWindow has to be called before the methods that go
 * through w().
 */
#include "tests/forms/SitesWindowFixture.h"

#include <gtest/gtest.h>

#include "bound/DBGrid.h"
#include "bound/DBLookupComboBox.h"
#include "store/Connection.h"
#include "tests/support/Controls.h"

SitesWindowFixture::SitesWindowFixture() {
    store::Connection c;
    c.setConnectionString(file.connectionString());
    c.open();
    c.execute("INSERT INTO 分组 (fz, 分组) VALUES (1, '新闻'), (2, '工具')");
    c.execute(
        "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES"
        " ('sina', 'www.sina.com', '新闻 news', 1), ('163', 'www.163.com', 'mail', 1),"
        " ('baidu', 'www.baidu.com', 'search', 2), ('github', 'github.com', 'code 100%', 2),"
        " ('cnblogs', 'www.cnblogs.com', 'blog', 1)");
}

SitesWindowFixture::~SitesWindowFixture() = default;

TForm_sites& SitesWindowFixture::openWindow() {
    // The old window goes first; otherwise make_unique would build the new one while the old one
    // still had the data file open.
    window_.reset();
    window_ =
        std::make_unique<TForm_sites>(QString::fromStdString(file.basePath()), file.settings());
    window_->FormCreate();
    return *window_;
}

void SitesWindowFixture::closeWindow() {
    if (window_) window_->close();
    window_.reset();
}

std::vector<std::string> SitesWindowFixture::gridNames() {
    std::vector<std::string> out;
    auto* model = w().DBGrid_bg->model();
    for (int r = 0; r < model->rowCount(); ++r)
        out.push_back(model->index(r, 0).data().toString().toStdString());
    return out;
}

void SitesWindowFixture::chooseGroup(const QString& name) {
    if (!w().isVisible()) w().show();
    chooseEntry(w().DBLookupComboBox_fz, name);
}

void SitesWindowFixture::addSite(const std::string& name, const std::string& address,
                                 const std::string& notes, int group) {
    w().ADOConnection_sites.execute(
        "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, ?, ?, ?)",
        {store::Value(name), store::Value(address), store::Value(notes), store::Value(group)});
}

// The query sets no order, so the result is only certain while no two sites share the name.
std::string SitesWindowFixture::storedAddress(const std::string& name) {
    return w()
        .ADOConnection_sites
        .scalar("SELECT 网址 FROM 网站收藏 WHERE 网站 = ?", {store::Value(name)})
        .asText();
}
