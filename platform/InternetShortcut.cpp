#include "platform/InternetShortcut.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/Ansi.h"
#include "platform/InternetShortcutLines.h"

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

// The bytes of the file with the key set: only the key's own line changes,
// or one line (two with the section header) is added; every other byte stays.
QByteArray withKey(const QByteArray& file, const QByteArray& value) {
    const QByteArray keyLine = kKey + '=' + value;
    const InternetShortcutLines shortcut(std::string_view(file.constData(), file.size()));
    const std::vector<InternetShortcutLines::Line>& lines = shortcut.lines();
    const auto bytes = [](std::string_view s) {
        return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
    };
    QByteArray out;
    if (!shortcut.section()) {
        out = file;
        if (!lines.empty() && lines.back().end.empty()) out += kNewLine;
        return out + '[' + kSection + ']' + kNewLine + keyLine + kNewLine;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const InternetShortcutLines::Line& line = lines[i];
        if (i == shortcut.urlKey()) {
            out += keyLine + bytes(line.end);
            continue;
        }
        out += bytes(line.text) + bytes(line.end);
        if (!shortcut.urlKey() && i == shortcut.lastOfSection())
            out += (line.end.empty() ? kNewLine : QByteArray()) + keyLine + kNewLine;
    }
    return out;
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
    QByteArray before;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            fail("无法读取文件 ", path, existing.errorString());
        before = existing.readAll();
        existing.close();
    }
    const QByteArray bytes = withKey(before, value);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) fail("无法写入文件 ", path, out.errorString());
    if (out.write(bytes) != bytes.size()) fail("无法写入文件 ", path, out.errorString());
    if (!out.commit()) fail("无法写入文件 ", path, out.errorString());
}

}  // namespace platform
