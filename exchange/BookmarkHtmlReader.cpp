#include "exchange/BookmarkHtmlReader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "exchange/Charset.h"
#include "exchange/ExchangeError.h"
#include "exchange/FileBytes.h"
#include "exchange/HtmlText.h"
#include "exchange/HtmlTokenizer.h"
#include "exchange/TextDecoder.h"

namespace exchange {

namespace {

using Kind = HtmlTokenizer::Kind;
using Tag = HtmlTokenizer::Tag;

// The part of a file looked at before all of it is read: where its kind and
// its character set show.
constexpr std::size_t kHeadSize = 64 * 1024;
constexpr std::int64_t kProgressStep = 1024 * 1024;

std::string notBookmarks(const std::string& path) {
    return "文件 " + path +
           " 不是书签文件 (书签文件是浏览器导出的 HTML 文件, 以 "
           "<!DOCTYPE NETSCAPE-Bookmark-file-1> 开头)";
}

// Browsers nest folders about as deep; deeper nesting is a damaged or a
// hostile file, and group names a hundred folders long would be of no use.
constexpr std::size_t kMaxNesting = 100;

std::string nestedTooDeeply(const std::string& path) {
    return "文件 " + path + " 中的书签文件夹嵌套超过 " + std::to_string(kMaxNesting) +
           " 层, 无法导入";
}

std::string truncated(const std::string& path) {
    return "文件 " + path + " 不完整: 书签列表没有结束, 文件可能被截断了";
}

// The charset a META tag in the head declares, either as
// <meta charset="..."> or as http-equiv Content-Type with "charset=...".
std::optional<Charset> declaredCharset(std::string_view head) {
    HtmlTokenizer tokens(head);
    for (;;) {
        const HtmlTokenizer::Token t = tokens.next();
        if (t.kind == Kind::End || t.kind == Kind::Truncated) return std::nullopt;
        if (t.kind != Kind::StartTag) continue;
        // Links follow the head; a declaration after them would come too late.
        if (t.tag == Tag::Dl || t.tag == Tag::A) return std::nullopt;
        if (t.tag != Tag::Meta) continue;
        std::string_view value;
        if (tokens.attribute("charset", value))
            return Charset::fromName(HtmlText::trimmedBlanks(value));
        std::string_view content;
        if (!tokens.attribute("content", content)) continue;
        const std::size_t at = HtmlTokenizer::findLower(content, "charset=");
        if (at == std::string_view::npos) continue;
        std::size_t b = at + 8;
        while (b < content.size() && (content[b] == '"' || content[b] == '\'' || content[b] == ' '))
            ++b;
        std::size_t e = b;
        while (e < content.size() && content[e] != ';' && content[e] != '"' && content[e] != '\'' &&
               !HtmlText::isBlank(content[e]))
            ++e;
        return Charset::fromName(content.substr(b, e - b));
    }
}

// A link's or a folder's name: blanks at the ends trimmed before references
// are decoded, so that references can keep blanks there; a line break with
// the blanks around it reads as one space, as a browser shows it.
std::string nameText(std::string_view raw) {
    const std::string_view t = HtmlText::trimmedBlanks(raw);
    std::string collapsed;
    collapsed.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        if (!HtmlText::isBlank(t[i])) {
            collapsed += t[i++];
            continue;
        }
        std::size_t j = i;
        while (j < t.size() && HtmlText::isBlank(t[j])) ++j;
        const std::string_view blanks = t.substr(i, j - i);
        if (blanks.find_first_of("\r\n") != std::string_view::npos)
            collapsed += ' ';
        else
            collapsed.append(blanks);
        i = j;
    }
    return HtmlText::decoded(collapsed);
}

// Up to count bytes of a file into buffer, 0 at its end.
using ReadBytes = std::function<std::size_t(char* buffer, std::size_t count)>;

// The bytes of a file taken for UTF-8 for want of a declaration are not.
struct NotUtf8 {};

// The text of a file in UTF-8, a piece at a time.
class Utf8Pieces {
  public:
    // skip: the length of the byte-order mark; guessed: the charset is UTF-8
    // only because nothing said otherwise, so bytes that are not UTF-8 throw NotUtf8.
    Utf8Pieces(ReadBytes read, const Charset& charset, std::size_t skip, bool guessed,
               std::size_t pieceSize)
        : read_(std::move(read)),
          skip_(skip),
          guessed_(guessed),
          decoder_(charset),
          pieceSize_(pieceSize),
          buffer_(std::make_unique_for_overwrite<char[]>(pieceSize)) {}

    // Appends the next piece to out; false when the file has ended.
    bool next(std::string& out) {
        std::size_t got = 0;
        std::string_view bytes;
        while (bytes.empty()) {
            got = read_(buffer_.get(), pieceSize_);
            if (got == 0) break;
            bytes = std::string_view(buffer_.get(), got);
            const std::size_t skipped = std::min(skip_, bytes.size());
            bytes.remove_prefix(skipped);
            skip_ -= skipped;
        }
        decoder_.decode(bytes, out, got == 0);
        if (guessed_ && decoder_.replaced()) throw NotUtf8{};
        return got > 0;
    }

  private:
    ReadBytes read_;
    std::size_t skip_;
    bool guessed_;
    TextDecoder decoder_;
    std::size_t pieceSize_;
    std::unique_ptr<char[]> buffer_;
};

// Walks the tokens of a bookmark file and collects its links.
class Parser {
  public:
    Parser(BookmarkList& list, const std::string& path) : list_(list), path_(path) {}

    // Returns whether the file had anything of a bookmark file; throws
    // ExchangeError when it is cut short or nested too deeply.
    bool run(Utf8Pieces& pieces);

  private:
    enum class Sink { None, Link, Heading, Description, Ignore };

    void startTag(const HtmlTokenizer::Token& t);
    void endTag(const HtmlTokenizer::Token& t);
    void closeSink();
    void finishLink();
    void enterList();
    void leaveList();

    // The text not parsed yet: the rest of one piece and the next.
    std::string window_;
    HtmlTokenizer tokens_{{}};
    BookmarkList& list_;
    const std::string& path_;

    bool doctype_ = false;
    bool sawList_ = false;
    // One entry per open <DL>: the folder of the links around it, which its
    // end makes current again.
    std::vector<int> lists_;
    int folder_ = kNoFolder;
    std::optional<std::string> pendingFolder_;

    Sink sink_ = Sink::None;
    std::string text_;
    bool hasAddress_ = false;
    std::string address_;
    std::string tags_;
    std::string lastTags_;
    // The link a following <DD> describes.
    std::optional<std::size_t> lastLink_;
};

bool Parser::run(Utf8Pieces& pieces) {
    bool more = true;
    for (;;) {
        const HtmlTokenizer::Token t = tokens_.next();
        if (more && (t.kind == Kind::Truncated || t.kind == Kind::End)) {
            window_.erase(0, tokens_.position());
            more = pieces.next(window_);
            tokens_.refill(window_, more);
            continue;
        }
        switch (t.kind) {
            case Kind::Text:
                if (sink_ != Sink::None && sink_ != Sink::Ignore) text_.append(t.text);
                break;
            case Kind::StartTag:
                startTag(t);
                break;
            case Kind::EndTag:
                endTag(t);
                break;
            case Kind::Declaration:
                doctype_ |= HtmlTokenizer::containsLower(t.text, "netscape-bookmark-file");
                break;
            case Kind::Truncated:
                throw ExchangeError(truncated(path_));
            case Kind::End:
                closeSink();
                if (!lists_.empty()) throw ExchangeError(truncated(path_));
                return doctype_ ||
                       (sawList_ && (!list_.bookmarks().empty() || list_.folderCount() > 0 ||
                                     list_.unreadable() > 0));
        }
    }
}

void Parser::startTag(const HtmlTokenizer::Token& t) {
    switch (t.tag) {
        case Tag::A: {
            closeSink();
            pendingFolder_.reset();
            lastLink_.reset();
            if (lists_.empty()) {
                sink_ = Sink::Ignore;
                return;
            }
            std::string_view value;
            hasAddress_ = tokens_.attribute("href", value);
            address_ = hasAddress_ ? HtmlText::decoded(value, HtmlText::Context::Attribute)
                                   : std::string();
            tags_ = tokens_.attribute("tags", value)
                        ? HtmlText::decoded(value, HtmlText::Context::Attribute)
                        : std::string();
            sink_ = Sink::Link;
            return;
        }
        case Tag::Heading:
            closeSink();
            pendingFolder_.reset();
            lastLink_.reset();
            // A heading outside every list is the file's title.
            sink_ = lists_.empty() ? Sink::Ignore : Sink::Heading;
            return;
        case Tag::Dl:
            closeSink();
            enterList();
            return;
        case Tag::Dd:
            closeSink();
            // A description of a folder, or of nothing, is left out.
            sink_ = lastLink_ ? Sink::Description : Sink::Ignore;
            return;
        case Tag::Dt:
        case Tag::Hr:
            closeSink();
            lastLink_.reset();
            return;
        case Tag::Br:
            if (sink_ == Sink::Description)
                text_ += '\n';
            else if (sink_ == Sink::Link || sink_ == Sink::Heading)
                text_ += ' ';
            return;
        default:
            return;
    }
}

void Parser::endTag(const HtmlTokenizer::Token& t) {
    switch (t.tag) {
        case Tag::A:
            if (sink_ == Sink::Link || sink_ == Sink::Ignore) closeSink();
            return;
        case Tag::Heading:
            if (sink_ == Sink::Heading || sink_ == Sink::Ignore) closeSink();
            return;
        case Tag::Dl:
            closeSink();
            leaveList();
            return;
        case Tag::Dd:
        case Tag::Dt:
            closeSink();
            return;
        default:
            return;
    }
}

void Parser::enterList() {
    sawList_ = true;
    lastLink_.reset();
    if (lists_.size() >= kMaxNesting) throw ExchangeError(nestedTooDeeply(path_));
    lists_.push_back(folder_);
    if (pendingFolder_) {
        folder_ = list_.folderIndex(folder_, std::move(*pendingFolder_));
        pendingFolder_.reset();
    }
}

void Parser::leaveList() {
    lastLink_.reset();
    pendingFolder_.reset();
    // A stray </DL> closes nothing.
    if (lists_.empty()) return;
    folder_ = lists_.back();
    lists_.pop_back();
}

void Parser::closeSink() {
    switch (sink_) {
        case Sink::Link:
            finishLink();
            break;
        case Sink::Heading:
            pendingFolder_ = nameText(text_);
            break;
        case Sink::Description: {
            Bookmark& b = list_.bookmarks()[*lastLink_];
            b.notes = notesWithTags(HtmlText::decoded(HtmlText::trimmedBlanks(text_)), lastTags_);
            // Only the first description belongs to the link.
            lastLink_.reset();
            break;
        }
        case Sink::None:
        case Sink::Ignore:
            break;
    }
    sink_ = Sink::None;
    text_.clear();
}

void Parser::finishLink() {
    if (!hasAddress_ || HtmlText::trimmedBlanks(address_).empty()) {
        list_.countUnreadable();
        return;
    }
    Bookmark b;
    b.folder = folder_;
    b.name = nameText(text_);
    if (b.name.empty()) b.name = address_;
    b.address = std::move(address_);
    b.notes = notesWithTags({}, tags_);
    lastTags_ = std::move(tags_);
    list_.add(std::move(b));
    lastLink_ = list_.bookmarks().size() - 1;
}

}  // namespace

bool BookmarkHtmlReader::looksLikeBookmarks(std::string_view head) {
    std::size_t marker = HtmlTokenizer::findLower(head, "netscape-bookmark-file");
    if (marker == std::string_view::npos) marker = HtmlTokenizer::findLower(head, "<dl");
    // Binary data before the first list is another kind of file; after it,
    // a damaged bookmark file, which the parser reports as such.
    return marker != std::string_view::npos &&
           head.substr(0, marker).find('\0') == std::string_view::npos;
}

namespace {

// Reads the file whose first bytes are head, piece by piece through read;
// rewind starts it over.
BookmarkList readPieces(std::string_view head, const std::string& path, std::size_t pieceSize,
                        const ReadBytes& read, const std::function<void()>& rewind) {
    std::size_t mark = 0;
    std::optional<Charset> charset = Charset::fromByteOrderMark(head, mark);
    if (!charset) charset = declaredCharset(head);
    const bool guessed = !charset;
    if (guessed) charset = Charset::utf8();

    // A large file of something else is turned away by its head alone.
    std::string converted;
    if (mark > 0 && !charset->isUtf8()) {
        const std::string_view units = head.substr(mark);
        converted = charset->toUtf8(units.substr(0, units.size() & ~std::size_t{1}));
        head = converted;
    }
    if (!BookmarkHtmlReader::looksLikeBookmarks(head)) throw ExchangeError(notBookmarks(path));

    const auto parse = [&](const Charset& c, bool mayFail) {
        BookmarkList list("文件 " + path);
        Utf8Pieces pieces(read, c, mark, mayFail, pieceSize);
        if (!Parser(list, path).run(pieces)) throw ExchangeError(notBookmarks(path));
        return list;
    };
    try {
        return parse(*charset, guessed);
    } catch (const NotUtf8&) {
        // Without a declaration, a file that is not UTF-8 was written by a
        // Chinese system in its code page.
        rewind();
        return parse(Charset::gb18030(), false);
    }
}

}  // namespace

BookmarkList BookmarkHtmlReader::readFile(const std::string& path) {
    FileBytes file(path);
    file.checkNotEmpty();
    file.checkSize();
    const std::string head = file.head(kHeadSize);
    file.rewind();
    store::ProgressMeter meter(progress_, file.size(), kProgressStep);
    std::int64_t done = 0;
    // A small file needs no buffer of a whole piece.
    const std::size_t piece = std::min(pieceSize_, static_cast<std::size_t>(file.size()) + 1);
    return readPieces(
        head, path, piece,
        [&](char* buffer, std::size_t count) {
            const std::size_t got = file.read(buffer, count);
            done += static_cast<std::int64_t>(got);
            meter.setTotal(std::max(done, file.size()));
            if (got == 0)
                meter.finish();
            else
                meter.update(done);
            return got;
        },
        [&] {
            file.rewind();
            done = 0;
        });
}

BookmarkList BookmarkHtmlReader::readBytes(std::string bytes, const std::string& path) {
    if (bytes.empty()) throw ExchangeError("文件 " + path + " 是空的, 没有可以导入的书签");
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (size > FileBytes::kMaxSize)
        throw ExchangeError(FileBytes::tooLarge(path, size, FileBytes::kMaxSize));
    store::ProgressMeter meter(progress_, size, kProgressStep);
    std::size_t at = 0;
    return readPieces(
        std::string_view(bytes).substr(0, kHeadSize), path, std::min(pieceSize_, bytes.size()),
        [&](char* buffer, std::size_t count) {
            const std::size_t n = std::min(count, bytes.size() - at);
            // A piece of bytes, not a C string.
            std::memcpy(buffer, bytes.data() + at, n);  // NOLINT(bugprone-not-null-terminated-result)
            at += n;
            if (n == 0)
                meter.finish();
            else
                meter.update(static_cast<std::int64_t>(at));
            return n;
        },
        [&] { at = 0; });
}

}  // namespace exchange
