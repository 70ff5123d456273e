#include "platform/InternetShortcut.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringConverter>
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

// The file with the key set to the address, in the file's own encoding: one
// that begins with a byte-order mark is UTF-8 or UTF-16 and stays so, its
// mark kept; any other is in the ANSI code page. The lines are edited as
// UTF-8, which keeps every character of the others.
QByteArray withAddress(const QByteArray& file, const QString& address) {
    const QByteArray utf8Mark = "\xEF\xBB\xBF";
    if (file.startsWith(utf8Mark))
        return utf8Mark + withKey(file.mid(utf8Mark.size()), address.toUtf8());
    const std::pair<QByteArray, QStringConverter::Encoding> utf16Marks[] = {
        {"\xFF\xFE", QStringConverter::Utf16LE}, {"\xFE\xFF", QStringConverter::Utf16BE}};
    for (const auto& [mark, encoding] : utf16Marks) {
        if (!file.startsWith(mark)) continue;
        QStringDecoder decode(encoding);
        const QString text = decode(file.mid(mark.size()));
        QStringEncoder encode(encoding);
        const QByteArray edited =
            encode(QString::fromUtf8(withKey(text.toUtf8(), address.toUtf8())));
        return mark + edited;
    }
    return withKey(file, QByteArray::fromStdString(ansiBytes(address.toStdString())));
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
    QByteArray before;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            fail("无法读取文件 ", path, existing.errorString());
        before = existing.readAll();
        existing.close();
    }
    const QByteArray bytes = withAddress(before, shortcutAddress(url));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) fail("无法写入文件 ", path, out.errorString());
    if (out.write(bytes) != bytes.size()) fail("无法写入文件 ", path, out.errorString());
    if (!out.commit()) fail("无法写入文件 ", path, out.errorString());
}

}  // namespace platform
