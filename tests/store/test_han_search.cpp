#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/Connection.h"
#include "store/HanCharacters.h"
#include "store/HanNeedle.h"
#include "store/Query.h"
#include "store/SearchIndex.h"
#include "store/SearchMarks.h"
#include "store/SearchTexts.h"
#include "store/Table.h"
#include "store/ViewLoader.h"
#include "tests/support/Gate.h"
#include "tests/support/TempDataFile.h"
#include "tools/SiteGenerator.h"

using store::Filter;
using store::Value;
using namespace std::string_view_literals;

namespace {

void runAtOnce(const std::function<void()>& handler) { handler(); }

constexpr auto kAsTyped = Filter::Matching::AsTyped;

// Answers the question for one text through the engine's function, which
// scans answer with, on a connection to a small data file.
class EngineFunction {
  public:
    EngineFunction() {
        c_.setConnectionString(f_.connectionString());
        c_.open();
    }
    std::optional<bool> finds(const std::string& text, const std::string& typed) {
        const Value v = c_.scalar("SELECT finds_as_typed(?, ?)", {Value(text), Value(typed)});
        if (v.isNull()) return std::nullopt;
        return v.asInt() != 0;
    }
    store::Connection& connection() { return c_; }

  private:
    TempDataFile f_;
    store::Connection c_;
};

struct Case {
    std::string_view text;
    std::string_view typed;
    bool found;
};

// What a Chinese user types, and what must not be found.
const Case kCases[] = {
    // Whole syllables, initials, and the two mixed.
    {"网易", "wangyi", true},
    {"网易", "wy", true},
    {"网易", "wangy", true},
    {"网易", "wyi", true},
    {"北京", "beijing", true},
    {"北京", "bj", true},
    {"北京", "bjing", true},
    {"北京", "beij", true},
    // zh, ch and sh are initials too, and so are their first letters.
    {"中国", "zhg", true},
    {"中国", "zg", true},
    {"中国", "zhongg", true},
    {"上海", "shh", true},
    {"上海", "sh", true},
    {"长城", "chch", true},
    // Case and full-width letters alike.
    {"网易", "WY", true},
    {"网易", "WangYi", true},
    {"网易", "ＷＹ", true},
    {"网易", "ｗａｎｇｙｉ", true},
    // Within Chinese text mixed with Latin letters and digits, anywhere in it.
    {"QQ音乐", "qqyy", true},
    {"QQ音乐", "qqyinyue", true},
    {"QQ音乐", "qqyinl", true},
    {"QQ音乐", "qyy", true},
    {"ＱＱ音乐", "qqyy", true},
    {"铁路12306", "tl123", true},
    {"12306铁路", "12306tielu", true},
    {"我的网易邮箱 mail", "wyyx", true},
    {"我的网易邮箱 mail", "dwangy", true},
    {"我的网易邮箱 mail", "yxmail", false},
    {"网易163", "wy163", true},
    // Every reading of a character with several.
    {"银行", "yinhang", true},
    {"银行", "yh", true},
    {"银行", "yinxing", true},
    {"重庆", "chongqing", true},
    {"重庆", "zhongqing", true},
    {"长沙", "changsha", true},
    {"长沙", "zs", true},
    {"音乐", "yinyue", true},
    {"音乐", "yinle", true},
    {"朝阳", "chaoyang", true},
    {"朝阳", "zhaoyang", true},
    {"朝阳", "zy", true},
    // ü typed as v, and as u.
    {"绿色", "lvse", true},
    {"绿色", "luse", true},
    {"女生", "nvsheng", true},
    // Characters of Extension A and Extension B.
    {"㐀", "qiu", true},
    {"𠀀", "he", true},
    {"a𠀀b", "ahb", true},
    // What must not be found.
    {"网站", "wy", false},
    {"北海", "bjing", false},
    {"网易", "wangyix", false},
    {"网易", "wyy", false},
    {"网", "wangy", false},
    {"网易", "wan", false},      // a part of a syllable is neither a syllable nor an initial
    {"网易", "angyi", false},    // nor is a syllable's end
    {"中国", "zhonguo", false},  // nor a syllable run into the next one's letters
    {"北 京", "bj", false},      // the characters must follow one another
    {"北京", "b j", false},
    {"网易", "", true},
    {"", "w", false},
    {"网易\0新闻"sv, "xw", false},  // a text ends at a NUL byte
    // Chinese typed is matched as text, and finds its other script.
    {"网易新闻", "易新", true},
    {"网易", "网站", false},
    {"網易", "网易", true},
    {"网易", "網易", true},
    {"網易", "wy", true},
    {"頭髮", "头发", true},
    {"發現", "发现", true},
    {"干净", "乾淨", true},
    {"網易郵箱", "网易yx", true},
    {"網易郵箱", "wy邮箱", true},
    {"网易", "网易邮箱", false},
    // Text that is not Chinese is found as the literal search finds it.
    {"Sina News", "sina n", true},
    {"Sina News", "SINA", true},
    {"100% 纯", "100%", true},
    {"a_b", "a_b", true},
    {"axb", "a_b", false},
    {"x%y", "%", true},
    {"Café", "café", true},
    {"Café", "CAFÉ", false},  // only ASCII letters are alike in either case
    {"a，b", "a,b", true},    // a full-width comma is a comma
    {"a　b", "a b", true},    // and the ideographic space a blank
    // Whatever follows the first character of a match: a capital, a
    // full-width letter, a character of two or four bytes, a sign matched
    // byte by byte, a digit; one character that matches all alone; first
    // pieces that leave more than four letters to follow.
    {"网Y", "wy", true},
    {"网Ｙ", "wy", true},
    {"网é", "wé", true},
    {"网𠀀", "whe", true},
    {"网𠀀", "wh", true},
    {"a。b", "a。b", true},
    {"网1", "w1", true},
    {"我的网", "wang", true},
    {"中", "zh", true},
    {"网", "w", true},
    {"装备", "zhuangb", true},
    {"装 备", "zhuangbei", false},
    {"装么", "zhuangb", false},
};

TEST(HanNeedle, FindsWhatIsTypedAndNothingElse) {
    EngineFunction engine;
    for (const Case& c : kCases) {
        const std::string text(c.text), typed(c.typed);
        const store::HanNeedle needle(typed);
        const std::string what = "\"" + text + "\" by \"" + typed + "\"";
        EXPECT_EQ(needle.foundIn(text), c.found) << what;
        EXPECT_EQ(engine.finds(text, typed), std::optional(c.found)) << "engine: " << what;
        // Among other texts, as the search index holds them: no match runs
        // on into the next text.
        store::SearchTexts texts(1);
        const std::string before = "北京 网 中 朝", after = "易京 q";
        texts.append(1, {std::string_view(before)});
        texts.append(2, {std::string_view(text)});
        texts.append(3, {std::string_view(after)});
        std::vector<char> hits(3, 0);
        texts.markContaining(0, needle, hits);
        EXPECT_EQ(hits[1] != 0, c.found) << "among others: " << what;
        EXPECT_EQ(texts.contains(1, 0, needle), c.found) << "one record: " << what;
        // Within a longer text, at every place among sixteen bytes, between
        // signs that match nothing typed here: long texts are read sixteen
        // bytes at a time.
        const std::string signs = "〇。#〇。#";
        for (size_t before = 0; before < 18; ++before) {
            const std::string longer =
                std::string(before, '#') + signs + text + signs + std::string(17 - before, '#');
            ASSERT_EQ(needle.foundIn(longer), c.found) << what << " after " << before << " bytes";
        }
    }
    EXPECT_EQ(engine.finds("网易", "wy"), std::optional(true));
    EXPECT_TRUE(engine.connection().scalar("SELECT finds_as_typed(NULL, 'wy')").isNull());
}

// A text typed of more than 63 bytes keeps its partial matches in several words.
TEST(HanNeedle, LongTextsTypedAreFoundAsShortOnesAre) {
    const std::string text =
        "中华人民共和国国家图书馆网站上的网易邮箱登录页面和帮助说明文档下载地址";
    const std::string initials = "zhrmghggjtsgwzsdwyyxdlymhbzsmwdxzdz";
    const std::string traditional =
        "中華人民共和國國家圖書館網站上的網易郵箱登錄頁面和幫助說明文檔";
    const std::string syllables =
        "zhonghuarenmingongheguoguojiatushuguanwangzhanshangdewangyiyouxiangdenglu";
    ASSERT_GT(traditional.size(), 64u);
    ASSERT_GT(syllables.size(), 64u);
    for (const std::string& typed : {initials, traditional, syllables, text})
        EXPECT_TRUE(store::HanNeedle(typed).foundIn("前面 " + text + " 后面")) << typed;
    for (const std::string& typed : {initials + "x", syllables + "a", "x" + traditional})
        EXPECT_FALSE(store::HanNeedle(typed).foundIn("前面 " + text + " 后面")) << typed;
}

// Texts of several megabytes are searched in pieces on several threads: the
// records at the pieces' ends, a record of its own larger than a piece, and
// those of a dead record must come out as when each record is asked alone.
TEST(HanNeedle, ASearchSplitInPiecesFindsWhatEachRecordHolds) {
    store::SearchTexts texts(1);
    const std::string filler(2000, 'x');
    std::vector<char> expected;
    for (int r = 0; r < 6000; ++r) {
        std::string text = filler;
        const bool holds = r % 7 == 0 || r % 11 == 0 || r == 2500;
        if (r % 7 == 0) text += "網易";
        if (r % 11 == 0) text = "wang易" + text;
        if (r == 2500) text = std::string(5u << 20, 'y') + "网易";
        if (r % 13 == 0) text += "网";  // the next record begins with 易
        if (r % 13 == 1) text = "易" + text;
        texts.append(r + 1, {std::string_view(text)});
        expected.push_back(holds ? 1 : 0);
    }
    texts.remove(78);  // holds, but is dead
    expected[77] = 0;
    const store::HanNeedle needle("wangyi");
    std::vector<char> hits(texts.size(), 0);
    texts.markContaining(0, needle, hits);
    EXPECT_EQ(hits, expected);
    for (size_t r = 0; r < texts.size(); ++r)
        ASSERT_EQ(texts.contains(r, 0, needle), expected[r] != 0) << r;
}

// ---- the tables against their sources -------------------------------------------

// The text of a compressed file, or nothing when it or the tool is not there.
std::optional<QByteArray> decompressed(const QString& path) {
    if (!QFile::exists(path) || QStandardPaths::findExecutable("bzip2").isEmpty())
        return std::nullopt;
    QProcess bzip2;
    bzip2.start(QStringLiteral("bzip2"), {QStringLiteral("-dc"), path});
    if (!bzip2.waitForFinished(60000) || bzip2.exitCode() != 0) return std::nullopt;
    return bzip2.readAllStandardOutput();
}

// A reading as typed: tone marks dropped, ü both as v and as u.
std::set<std::string> typedForms(const QString& reading) {
    QString plain;
    for (const QChar ch : reading.toLower().normalized(QString::NormalizationForm_D))
        if (ch.category() != QChar::Mark_NonSpacing || ch == QChar(0x0308)) plain += ch;
    plain = plain.normalized(QString::NormalizationForm_C);
    if (!plain.contains(QChar(0xFC))) return {plain.toStdString()};
    return {QString(plain).replace(QChar(0xFC), u'v').toStdString(),
            QString(plain).replace(QChar(0xFC), u'u').toStdString()};
}

// Every reading Unihan gives each character, read from the installed file.
std::map<char32_t, std::set<std::string>> unihanReadings(const QByteArray& file) {
    std::map<char32_t, std::set<std::string>> out;
    const std::set<QString> fields{"kMandarin", "kHanyuPinyin", "kHanyuPinlu", "kXHC1983",
                                   "kTGHZ2013"};
    for (const QByteArray& line : file.split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList parts = QString::fromUtf8(line).split(u'\t');
        if (parts.size() != 3 || !fields.count(parts[1])) continue;
        const char32_t c = parts[0].mid(2).toUInt(nullptr, 16);
        for (QString item : parts[2].split(u' ', Qt::SkipEmptyParts)) {
            if (parts[1] == "kHanyuPinlu") item = item.left(item.indexOf(u'('));
            if (item.contains(u':')) item = item.mid(item.indexOf(u':') + 1);
            for (const QString& reading : item.split(u','))
                for (const std::string& form : typedForms(reading)) out[c].insert(form);
        }
    }
    return out;
}

std::set<std::string> tableReadings(char32_t c) {
    std::set<std::string> out;
    for (const std::string_view r : store::han::readingsOf(c)) out.emplace(r);
    return out;
}

TEST(HanTables, EveryCharacterHasEveryReadingUnihanGivesIt) {
    const std::optional<QByteArray> file =
        decompressed(QStringLiteral("/usr/share/unicode/Unihan_Readings.txt.bz2"));
    if (!file) GTEST_SKIP() << "Unihan_Readings.txt.bz2 (Debian's unicode-data) is not installed";
    const auto unihan = unihanReadings(*file);
    ASSERT_GT(unihan.size(), 40000u);
    size_t unifiedAndA = 0;
    for (const auto& [c, readings] : unihan) {
        ASSERT_EQ(tableReadings(c), readings) << "U+" << std::hex << static_cast<unsigned>(c);
        if ((c >= 0x4E00 && c < 0xA000) || (c >= 0x3400 && c < 0x4DC0)) ++unifiedAndA;
    }
    EXPECT_GT(unifiedAndA, 26000u);
    // And what the searches were asked for, spelled out.
    EXPECT_EQ(tableReadings(U'行'), (std::set<std::string>{"hang", "heng", "xing"}));
    EXPECT_EQ(tableReadings(U'乐'), (std::set<std::string>{"le", "yue"}));
    EXPECT_EQ(tableReadings(U'绿'), (std::set<std::string>{"lu", "lv"}));
}

TEST(HanTables, TraditionalAndSimplifiedFormsAreOpenCCs) {
    const QString opencc = QStringLiteral("/usr/share/opencc/");
    if (QStandardPaths::findExecutable("opencc_dict").isEmpty())
        GTEST_SKIP() << "opencc_dict (Debian's opencc) is not installed";
    QTemporaryDir folder;
    size_t pairs = 0;
    for (const char* table : {"STCharacters", "TSCharacters", "TWVariants", "HKVariants"}) {
        const QString text = folder.filePath(QString::fromLatin1(table) + ".txt");
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("opencc_dict"), {"-i", opencc + table + ".ocd2", "-o",
                                                              text, "-f", "ocd2", "-t", "text"}),
            0)
            << table;
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << table;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QStringList parts = QString::fromUtf8(line).split(u'\t');
            if (parts.size() != 2) continue;
            const char32_t from = parts[0].toUcs4().at(0);
            for (const QString& to : parts[1].split(u' ')) {
                const char32_t other = to.toUcs4().at(0);
                if (other == from) continue;
                ++pairs;
                for (const auto& [a, b] : {std::pair(from, other), std::pair(other, from)}) {
                    const auto variants = store::han::variantsOf(a);
                    EXPECT_NE(std::find(variants.begin(), variants.end(), b), variants.end())
                        << table << ": " << line.toStdString();
                }
            }
        }
    }
    EXPECT_GT(pairs, 4000u);
}

// ---- searches as typed, through the index and through the engine ----------------

// Generated sites (with Chinese names and notes) and a few written in
// Traditional characters, with full-width letters, polyphones and NUL bytes.
class TypedSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        c.setConnectionString(f.connectionString());
        c.open();
        tools::fillSites(c, 600, 5, 11);
        const char* names[] = {"網易郵箱",  "ＱＱ音乐 Music", "重庆银行",   "长沙朝阳路",
                               "绿色 lvse", "100% 纯",        "北海公园",   "北京 Beijing",
                               "头发護理",  "a_b 网站",       "乾淨的網站", "𠀀 ext b"};
        int group = 1;
        for (const char* name : names) {
            c.execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, ?, ?, ?)",
                      {Value(name), Value(std::string("http://") + name),
                       Value(std::string("notes ") + name), Value(group)});
            group = group % 5 + 1;
        }
        c.execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (NULL, NULL, NULL, 1)");
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) "
            "VALUES (CAST(x'e7bd91e69893' || x'00' || x'e696b0e997bb' AS TEXT), 'nul', 'nul', 3)");
        for (store::Table* t : {&engine, &indexed}) {
            t->setFiltered(true);
            t->open();
        }
    }
    std::vector<long long> rows(store::Table& t, const Filter& filter) {
        t.setFilter(filter);
        std::vector<long long> out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.currentRowid());
        return out;
    }
    static std::vector<std::string> typed() {
        return {"wy",   "wangyi", "WY",   "ＷＹ", "qqyy",   "qqyinyue", "cqyh", "zhongqing", "csz",
                "lvse", "luse",   "100%", "%",    "_",      "bjing",    "bh",   "网易",      "網易",
                "头发", "頭髮",   "乾净", "干净", "xw",     "zh",       "mmts", "xzdz",      "he",
                "Sina", "a_b",    "",     " ",    "zqxjkv", "网站y",    "dl"};
    }
    void expectSameAsEngine(const std::string& when) {
        for (const std::string& text : typed()) {
            std::vector<Filter> filters;
            for (const char* field : {"网站", "网址", "内容"}) {
                filters.push_back(Filter::contains(field, text, kAsTyped));
                filters.push_back(Filter::allOf(
                    {Filter::equal("分组", Value("3")), Filter::contains(field, text, kAsTyped)}));
            }
            filters.push_back(Filter::anyOf({Filter::contains("网站", text, kAsTyped),
                                             Filter::contains("网址", text, kAsTyped),
                                             Filter::contains("内容", text, kAsTyped)}));
            for (const Filter& filter : filters)
                EXPECT_EQ(rows(indexed, filter), rows(engine, filter))
                    << when << ": " << filter.text();
        }
    }

    TempDataFile f;
    store::Connection c;
    store::Table engine{c, "engine", "网站收藏"};
    store::Table indexed{c, "indexed", "网站收藏"};
    store::ViewLoader loader{indexed, {"网站", "网址", "内容"}, "网站", runAtOnce};
    store::SearchIndex& index = loader.index();
};

TEST_F(TypedSearch, TheIndexFindsWhatTheEnginesFunctionFinds) {
    index.waitUntilReady();
    indexed.setSort("网站 DESC");
    engine.setSort("网站 DESC");
    expectSameAsEngine("fresh, sorted");
    c.execute("UPDATE 网站收藏 SET 网站 = '網易新聞' WHERE rowid % 7 = 0");
    expectSameAsEngine("after writes");
    // Not a test of agreement alone: the searches find what they should.
    EXPECT_EQ(rows(engine, Filter::contains("网站", "bjing", kAsTyped)).size(), 1u);
    const size_t written = rows(engine, Filter::contains("网站", "网易")).size() +
                           rows(engine, Filter::contains("网站", "網易")).size();
    EXPECT_GT(written, 10u);
    EXPECT_GE(rows(engine, Filter::contains("网站", "wy", kAsTyped)).size(), written);
}

TEST_F(TypedSearch, LiteralSearchesStayLiteral) {
    index.waitUntilReady();
    for (const char* text : {"wy", "网易", "ＷＹ"})
        for (store::Table* t : {&engine, &indexed})
            EXPECT_EQ(rows(*t, Filter::contains("网站", text)),
                      rows(engine, Filter::contains("网站", text)))
                << text;
    EXPECT_TRUE(rows(engine, Filter::contains("网站", "wy")).empty());
    EXPECT_EQ(rows(engine, Filter::contains("网站", "網易")).size(), 1u);
    EXPECT_NE(Filter::contains("网站", "wy").text(),
              Filter::contains("网站", "wy", kAsTyped).text());
}

TEST_F(TypedSearch, MarksTheSameSitesAsTheEngine) {
    index.waitUntilReady();
    store::Query query;
    query.setConnection(c);
    const auto marked = [&](const std::string& group, const std::string& text,
                            store::SearchIndex* by) {
        store::markMatches(query, Value(group), text, by, kAsTyped);
        return query.rowids("SELECT rowid FROM 网站收藏 WHERE 筛选 = 1 ORDER BY rowid");
    };
    for (const std::string& text : typed())
        for (const char* group : {"1", "3"}) {
            const auto expected = marked(group, text, nullptr);
            EXPECT_EQ(marked(group, text, &index), expected) << group << " " << text;
        }
    const long long traditional =
        c.scalar("SELECT rowid FROM 网站收藏 WHERE 网站 = '網易郵箱'").asInt();
    const auto marks = marked("1", "wyyx", &index);
    EXPECT_NE(std::find(marks.begin(), marks.end(), traditional), marks.end());
}

// Searches as typed the index answers on another thread, as it does over
// large texts; the first search's reading can be held before it begins.
class TypedSearchInBackground : public TypedSearch {
  protected:
    void SetUp() override {
        TypedSearch::SetUp();
        index.waitUntilReady();
        store::SearchIndex::setLongSearchBytes(0);
        loader.setBeforeScan([this] {
            if (++scans == 1) held.pass();
        });
        loader.setAfterScan([this] { ++searched; });
    }
    void TearDown() override {
        store::SearchIndex::setLongSearchBytes(store::SearchIndex::kLongSearchBytes);
        held.open();
        loader.stopAndWait();
    }
    // Shows the view of the filter, read on another thread.
    void show(const Filter& filter) {
        indexed.setFilter(Filter());
        loader.show(filter);
        EXPECT_TRUE(loader.loading()) << filter.text() << " was not searched on another thread";
    }
    // The engine's rows of the file as it is now.
    std::vector<long long> engineRows(const Filter& filter) {
        engine.setFilter(Filter());
        return rows(engine, filter);
    }
    std::vector<long long> shownWhenRead() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !loader.loading(); }, 20000));
        const std::vector<std::int64_t>& shown = indexed.viewRowids();
        return {shown.begin(), shown.end()};
    }

    Gate held;
    std::atomic<int> scans{0}, searched{0};
};

TEST_F(TypedSearchInBackground, FindsWhatTheEngineFindsInTheViewsOrder) {
    held.open();
    // In the order the index keeps, either way, and in the engine's.
    for (const char* sort : {"网站 ASC", "网站 DESC", "内容 DESC"}) {
        indexed.setSort(sort);
        engine.setSort(sort);
        // The view in force is read anew in the new order.
        shownWhenRead();
        for (const char* text : {"wy", "", "zqxjkv", "网易"}) {
            const std::vector<Filter> filters = {
                Filter::contains("网站", text, kAsTyped),
                Filter::allOf(
                    {Filter::equal("分组", Value("3")), Filter::contains("内容", text, kAsTyped)}),
                Filter::anyOf({Filter::contains("网站", text, kAsTyped),
                               Filter::contains("网址", text),
                               Filter::contains("内容", text, kAsTyped)})};
            for (const Filter& filter : filters) {
                const std::vector<long long> expected = engineRows(filter);
                show(filter);
                EXPECT_EQ(shownWhenRead(), expected) << sort << ": " << filter.text();
            }
        }
    }
    EXPECT_EQ(searched.load(), scans.load());
}

// The index changes after the search was made ready on the index's thread
// and before it reads: it gives up and the view is read again.
TEST_F(TypedSearchInBackground, AnIndexChangedBeforeTheSearchReadsShowsNoRowsOutOfDate) {
    const Filter filter = Filter::contains("网站", "wy", kAsTyped);
    struct Change {
        const char* what;
        std::function<void()> made;
    };
    const std::vector<Change> changes = {
        {"records written on the table's connection",
         [&] { c.execute("UPDATE 网站收藏 SET 网站 = '网易 ' || rowid WHERE rowid % 9 = 0"); }},
        {"so many rewritten that the texts are compacted",
         [&] {
             for (int i = 0; i < 1100; ++i)
                 c.execute("UPDATE 网站收藏 SET 网站 = ? WHERE rowid = ?",
                           {Value(i % 2 ? "網易 again" : "not found"), Value(i % 600 + 1)});
         }},
        {"another connection's commit",
         [&] {
             store::Connection other;
             other.setConnectionString(f.connectionString());
             other.open();
             other.execute("UPDATE 网站收藏 SET 网站 = 'wy 不' WHERE rowid % 5 = 0");
         }},
        {"the index forgotten", [&] { index.invalidate(); }}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Gate gate;
        scans = 0;
        searched = 0;
        loader.setBeforeScan([&] {
            if (++scans == 1) gate.pass();
        });
        show(filter);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, 20000));
        change.made();
        // The index follows the change now, while the search waits to read.
        index.readyOrStartReading();
        gate.open();
        const std::vector<long long> shown = shownWhenRead();
        EXPECT_EQ(shown, engineRows(filter));
        EXPECT_FALSE(shown.empty());
        // The search gave up, and the view was read again.
        EXPECT_EQ(scans.load() - searched.load(), 1);
        index.waitUntilReady();
    }
}

// Changes made while searches run on other threads, unsynchronized: each
// view shown is the engine's (the thread sanitizer looks for the races).
TEST_F(TypedSearchInBackground, ChangesWhileSearchesReadShowNoRowsOutOfDate) {
    held.open();
    for (int round = 0; round < 20; ++round) {
        const Filter filter =
            Filter::anyOf({Filter::contains("网站", round % 2 ? "wy" : "xw", kAsTyped),
                           Filter::contains("内容", round % 2 ? "wy" : "xw", kAsTyped)});
        show(filter);
        c.execute("UPDATE 网站收藏 SET 网站 = ? WHERE rowid = ?",
                  {Value(round % 3 ? "网易新闻" : "新网易"), Value(round * 7 + 1)});
        index.readyOrStartReading();
        EXPECT_EQ(shownWhenRead(), engineRows(filter)) << round;
    }
}

}  // namespace
