#include "platform/InternetShortcut.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <stdexcept>
#include <vector>

#include "platform/Ansi.h"

namespace platform {

namespace {

const QByteArray kSection = "InternetShortcut";
const QByteArray kKey = "URL";
const QByteArray kNewLine = "\r\n";

[[noreturn]] void fail(const char* what, const QString& path, const QString& reason) {
    throw std::runtime_error(
        (QString::fromUtf8(what) + QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason)
            .toStdString());
}

// One line of the file with its own line break, so that untouched lines are
// written back byte for byte.
struct Line {
    QByteArray text;
    QByteArray end;
};

std::vector<Line> splitLines(const QByteArray& bytes) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        const qsizetype stop = nl < 0 ? bytes.size() : nl;
        const qsizetype textEnd = stop > start && bytes[stop - 1] == '\r' ? stop - 1 : stop;
        lines.push_back(
            {bytes.mid(start, textEnd - start), bytes.mid(textEnd, nl < 0 ? 0 : nl + 1 - textEnd)});
        start = nl < 0 ? bytes.size() : nl + 1;
    }
    return lines;
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.trimmed().compare(b, Qt::CaseInsensitive) == 0;
}

bool isSectionHeader(const QByteArray& text) { return text.trimmed().startsWith('['); }

bool isOurSection(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    const qsizetype close = t.indexOf(']');
    return t.startsWith('[') && close > 0 && sameName(t.mid(1, close - 1), kSection);
}

bool isOurKey(const QByteArray& text) {
    const qsizetype eq = text.indexOf('=');
    return eq >= 0 && sameName(text.left(eq), kKey);
}

// Sets the key in the lines of an existing file: only the key's own line
// changes, or one line (two with the section header) is added.
void setKey(std::vector<Line>& lines, const QByteArray& value) {
    const QByteArray keyLine = kKey + '=' + value;
    size_t i = 0;
    while (i < lines.size() && !isOurSection(lines[i].text)) ++i;
    if (i == lines.size()) {
        if (!lines.empty() && lines.back().end.isEmpty()) lines.back().end = kNewLine;
        lines.push_back({'[' + kSection + ']', kNewLine});
        lines.push_back({keyLine, kNewLine});
        return;
    }
    size_t lastOfSection = i;
    for (size_t j = i + 1; j < lines.size() && !isSectionHeader(lines[j].text); ++j) {
        if (isOurKey(lines[j].text)) {
            lines[j].text = keyLine;
            return;
        }
        if (!lines[j].text.trimmed().isEmpty()) lastOfSection = j;
    }
    if (lines[lastOfSection].end.isEmpty()) lines[lastOfSection].end = kNewLine;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastOfSection + 1),
                 Line{keyLine, kNewLine});
}

}  // namespace

QString shortcutAddress(const QString& address) {
    const QStringView text(address);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        const QStringView line = text.mid(start, end - start).trimmed();
        if (!line.isEmpty()) return line.toString();
        start = end + 1;
    }
    return {};
}

void writeInternetShortcut(const QString& path, const QString& url) {
    const QByteArray value =
        QByteArray::fromStdString(ansiBytes(shortcutAddress(url).toStdString()));
    std::vector<Line> lines;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            fail("无法读取文件 ", path, existing.errorString());
        lines = splitLines(existing.readAll());
        existing.close();
    }
    setKey(lines, value);

    QByteArray bytes;
    for (const Line& line : lines) bytes += line.text + line.end;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) fail("无法写入文件 ", path, out.errorString());
    if (out.write(bytes) != bytes.size()) fail("无法写入文件 ", path, out.errorString());
    if (!out.commit()) fail("无法写入文件 ", path, out.errorString());
}

}  // namespace platform
