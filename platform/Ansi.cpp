#include "platform/Ansi.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <stdexcept>

namespace platform {

std::string ansiBytes(const std::string& utf8) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    // Bytes that are no UTF-8 arrive as replacement characters; they are marked
    // with '?', as the code page's own conversion marks what it cannot hold.
    text.replace(QChar::ReplacementCharacter, QLatin1Char('?'));
    QStringEncoder encode("GB18030");
    if (!encode.isValid()) throw std::runtime_error("GB18030 conversion unavailable");
    const QByteArray bytes = encode(text);
    return bytes.toStdString();
}

}  // namespace platform
