#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "store/HanCharacters.h"

namespace {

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

}  // namespace
