/*
 * Produces made-up sites for filling a collection with test data. SiteGenerator builds one site
 * per call to next() from fixed word tables and a seeded random source, so the same seed and group
 * count give the same sequence. fillSites adds the missing groups, then writes the generated sites
 * through one inserter, all in a single transaction. The order of the random draws is part of the
 * result: adding, removing or moving one changes the data that follows.
 */
#include "tools/SiteGenerator.h"

#include <array>
#include <set>
#include <stdexcept>
#include <string_view>

#include "store/GroupRows.h"
#include "store/SiteInserter.h"
#include "store/Transaction.h"

namespace tools {

namespace {

// The views point at string literals, so they stay valid for the whole run. The host is only the
// middle of an address; prefix, number and domain are added in address().
struct Brand {
    std::string_view chinese, english, host;
};

constexpr std::array<Brand, 24> kBrands{{
    {"新浪新闻", "Sina News", "sina"},
    {"百度搜索", "Baidu Search", "baidu"},
    {"网易邮箱", "NetEase Mail", "163"},
    {"腾讯视频", "Tencent Video", "qq"},
    {"淘宝网", "Taobao", "taobao"},
    {"京东商城", "JD Mall", "jd"},
    {"知乎问答", "Zhihu", "zhihu"},
    {"豆瓣读书", "Douban Books", "douban"},
    {"中国天气", "China Weather", "weather"},
    {"人民日报", "People's Daily", "people"},
    {"携程旅行", "Ctrip Travel", "ctrip"},
    {"维基百科", "Wikipedia", "wikipedia"},
    {"开源中国", "OSChina", "oschina"},
    {"博客园", "cnblogs", "cnblogs"},
    {"国家图书馆", "National Library", "nlc"},
    {"央视网", "CCTV", "cctv"},
    {"搜狐财经", "Sohu Finance", "sohu"},
    {"凤凰资讯", "iFeng News", "ifeng"},
    {"中关村在线", "ZOL", "zol"},
    {"铁路购票", "Railway Tickets", "12306"},
    {"华军软件园", "Onlinedown", "onlinedown"},
    {"天涯社区", "Tianya Club", "tianya"},
    {"示例站点", "Example Site", "example"},
    {"学习资料", "study notes", "study"},
}};

constexpr std::array<std::string_view, 8> kKinds{"论坛", "博客", "下载", "首页",
                                                 "镜像", "帮助", "文档", "商店"};
constexpr std::array<std::string_view, 6> kDomains{".com", ".cn",     ".net",
                                                   ".org", ".com.cn", ".edu.cn"};
constexpr std::array<std::string_view, 10> kPaths{"news", "index.html", "bbs", "soft", "path",
                                                  "doc",  "mail",       "v",   "read", "list"};

// Notes read like what people keep: accounts, reminders, short remarks in
// both languages.
constexpr std::array<std::string_view, 32> kWords{
    "账号", "密码提示", "注册于", "常用",     "备用", "收藏",   "下载地址", "更新",
    "登录", "免费",     "会员",   "说明",     "联系", "客服",   "电话",     "注意",
    "user", "login",    "mirror", "backup",   "free", "update", "version",  "see",
    "the",  "page",     "for",    "download", "2004", "v1.2",   "ok",       "note"};
constexpr std::array<std::string_view, 5> kBreaks{"，", "。", ", ", ". ", "\n"};

// These sizes count bytes, not characters; a Chinese character takes three bytes in UTF-8.
constexpr std::size_t kMedianNotes = 300;
constexpr std::size_t kLargeMin = 10 * 1024;
constexpr std::size_t kLargeMax = 50 * 1024;

}  // namespace

SiteGenerator::SiteGenerator(std::uint64_t seed, int groups) : rng_(seed), groups_(groups) {
    // With no groups, next() would have an empty range to draw a group number from.
    if (groups < 1) throw std::invalid_argument("SiteGenerator needs at least one group");
}

// Every draw is its own statement: the order in which a compiler evaluates
// operands or arguments is unspecified, and the data must not depend on it.
GeneratedSite SiteGenerator::next() {
    ++serial_;
    GeneratedSite site;
    site.name = name(serial_);
    site.address = address(serial_);
    site.notes = notes();
    site.group = 1 + static_cast<int>(below(static_cast<std::uint64_t>(groups_)));
    return site;
}

std::string SiteGenerator::name(std::uint64_t serial) {
    // The brand is drawn here and again in address(), so a site's name and host usually belong to
    // different brands.
    const Brand& b = kBrands[below(kBrands.size())];
    const std::uint64_t form = below(10);
    const std::string number = std::to_string(1 + below(999));
    // Of ten forms, five give both languages, two Chinese only, two English only and one Chinese
    // with a kind. The number is drawn before the choice, so every form makes the same draws.
    if (form < 5) return std::string(b.chinese) + " " + std::string(b.english) + " " + number;
    if (form < 7) return std::string(b.chinese) + number;
    if (form < 9) return std::string(b.english) + " " + number;
    return std::string(b.chinese) + std::string(kKinds[serial % kKinds.size()]) + number;
}

std::string SiteGenerator::address(std::uint64_t serial) {
    const Brand& b = kBrands[below(kBrands.size())];
    // Out of 20 values, 8 give http, 2 https, 1 ftp and 9 an address without a scheme.
    const std::uint64_t scheme = below(20);
    std::string out;
    if (scheme < 8)
        out = "http://www.";
    else if (scheme < 10)
        out = "https://www.";
    else if (scheme < 11)
        out = "ftp://ftp.";
    else
        out = "www.";
    out += b.host;
    // Only the last two digits are used: serial 1234 with host sina gives sina34, followed by a
    // domain.
    out += std::to_string(serial % 100);
    out += kDomains[below(kDomains.size())];
    const std::uint64_t depth = below(4);
    for (std::uint64_t i = 0; i < depth; ++i) {
        out += '/';
        out += kPaths[below(kPaths.size())];
    }
    if (chance(10)) out += "?id=" + std::to_string(below(100000));
    return out;
}

// Sizes follow a log-triangular curve around the median, from an eighth of
// it to eight times it, computed with integers only so that every platform
// agrees; one note in a hundred is large.
std::size_t SiteGenerator::notesSize() {
    // The + 1 makes the upper limit itself reachable, so large notes run from 10240 to 51200
    // bytes.
    if (chance(1)) return kLargeMin + below(kLargeMax - kLargeMin + 1);
    const long long a = static_cast<long long>(below(1024));
    const long long b = static_cast<long long>(below(1024));
    const long long t = a + b - 1023;  // -1023..1023, in steps of 1/341 of an octave
    // Rounds down for negative values too, where plain division would round towards zero. For t =
    // -1 the octave is -1 and within is 340; for t = -1023 they are -3 and 0.
    const long long octave = t >= 0 ? t / 341 : -((-t + 340) / 341);
    const long long within = t - octave * 341;  // 0..340
    // Runs from 300 to 599 within an octave, and the shift then doubles or halves it. Octave 3
    // gives 300 << 3 = 2400, and octave -3 gives 300 >> 3 = 37.
    std::size_t size = kMedianNotes * static_cast<std::size_t>(341 + within) / 341;
    return octave >= 0 ? size << octave : size >> -octave;
}

std::string SiteGenerator::notes() {
    const std::size_t size = notesSize();
    std::string out;
    // The last round can overshoot: the longest word has 12 bytes and the longest number 4, so 16
    // spare bytes avoid a reallocation.
    out.reserve(size + 16);
    while (out.size() < size) {
        out += kWords[below(kWords.size())];
        if (chance(30)) {
            out += kBreaks[below(kBreaks.size())];
        } else if (chance(20)) {
            out += std::to_string(below(10000));
        } else {
            out += ' ';
        }
    }
    // Cut at the size, but never inside a character.
    std::size_t cut = size;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    // If the cut fell on the second byte of a character, it has moved back one byte and the whole
    // character is dropped. Notes can thus be up to two bytes shorter than asked.
    out.resize(cut);
    return out;
}

// Both limits are checked before the database is touched. With zero sites, the groups are still
// added.
void fillSites(store::Connection& connection, int sites, int groups, std::uint64_t seed) {
    if (groups < 1 || groups > 255)
        throw std::invalid_argument("the number of groups must be 1..255");
    if (sites < 0) throw std::invalid_argument("the number of sites must not be negative");
    SiteGenerator generator(seed, groups);
    store::Transaction transaction(connection);
    std::set<long long> present;
    for (const store::GroupRow& row : store::readGroupRows(connection))
        if (row.id) present.insert(*row.id);
    // Group numbers already present keep their rows and names, so a collection can be filled
    // repeatedly: with 1 to 5 present, asking for 7 adds only 6 and 7.
    for (int g = 1; g <= groups; ++g)
        if (!present.count(g)) store::addGroupRow(connection, g, "分组" + std::to_string(g));
    store::SiteInserter addSite(connection);
    for (int i = 0; i < sites; ++i) {
        const GeneratedSite site = generator.next();
        addSite.add(site.name, site.address, site.notes, site.group);
    }
    transaction.commit();
}

}  // namespace tools
