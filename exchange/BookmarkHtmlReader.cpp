#include "exchange/BookmarkHtmlReader.h"

#include <optional>
#include <vector>

#include "exchange/Charset.h"
#include "exchange/ExchangeError.h"
#include "exchange/FileBytes.h"
#include "exchange/HtmlText.h"
#include "exchange/HtmlTokenizer.h"

namespace exchange {

namespace {

using Kind = HtmlTokenizer::Kind;
using Tag = HtmlTokenizer::Tag;

// The part of a file looked at before all of it is read: where its kind and
// its character set show.
constexpr std::size_t kHeadSize = 64 * 1024;
constexpr std::int64_t kParseStep = 1024 * 1024;
// Shares of the progress bar: reading the file, converting it, parsing it.
constexpr std::int64_t kProgressTotal = 1000;
constexpr std::int64_t kReadShare = 400;
constexpr std::int64_t kConvertShare = 500;

std::string notBookmarks(const std::string& path) {
    return "文件 " + path +
           " 不是书签文件 (书签文件是浏览器导出的 HTML 文件, 以 "
           "<!DOCTYPE NETSCAPE-Bookmark-file-1> 开头)";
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

// Walks the tokens of a bookmark file and collects its links.
class Parser {
  public:
    Parser(std::string_view html, BookmarkList& list, const Progress& progress)
        : tokens_(html),
          list_(list),
          meter_(progress, static_cast<std::int64_t>(html.size()), kParseStep) {}

    // Returns whether the file had anything of a bookmark file; throws
    // ExchangeError when it is cut short.
    bool run(const std::string& path);

  private:
    enum class Sink { None, Link, Heading, Description, Ignore };

    void startTag(const HtmlTokenizer::Token& t);
    void endTag(const HtmlTokenizer::Token& t);
    void closeSink();
    void finishLink();
    void enterList();
    void leaveList();

    HtmlTokenizer tokens_;
    BookmarkList& list_;
    ProgressMeter meter_;

    bool doctype_ = false;
    bool sawList_ = false;
    std::vector<std::string> path_;
    // One entry per open <DL>: whether it opened a folder (added to path_).
    std::vector<bool> lists_;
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

bool Parser::run(const std::string& path) {
    for (;;) {
        const HtmlTokenizer::Token t = tokens_.next();
        meter_.update(static_cast<std::int64_t>(tokens_.position()));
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
                throw ExchangeError(truncated(path));
            case Kind::End:
                closeSink();
                if (!lists_.empty()) throw ExchangeError(truncated(path));
                meter_.finish();
                return doctype_ ||
                       (sawList_ && (!list_.bookmarks().empty() || !list_.folders().empty() ||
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
    const bool folder = pendingFolder_.has_value();
    if (folder) {
        path_.push_back(std::move(*pendingFolder_));
        pendingFolder_.reset();
        folder_ = list_.folderIndex(path_);
    }
    lists_.push_back(folder);
}

void Parser::leaveList() {
    lastLink_.reset();
    pendingFolder_.reset();
    // A stray </DL> closes nothing.
    if (lists_.empty()) return;
    if (lists_.back()) {
        path_.pop_back();
        folder_ = path_.empty() ? kNoFolder : list_.folderIndex(path_);
    }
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
    list_.bookmarks().push_back(std::move(b));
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

BookmarkList BookmarkHtmlReader::readFile(const std::string& path) {
    FileBytes file(path);
    file.checkNotEmpty();
    file.checkSize();
    // A large file of something else is turned away by its head alone.
    std::string head = file.head(kHeadSize);
    std::size_t mark = 0;
    const std::optional<Charset> byMark = Charset::fromByteOrderMark(head, mark);
    if (byMark && !byMark->isUtf8()) {
        std::string_view h = std::string_view(head).substr(mark);
        h = h.substr(0, h.size() & ~std::size_t{1});
        head = byMark->toUtf8(h);
    }
    if (!looksLikeBookmarks(head)) throw ExchangeError(notBookmarks(path));
    std::string bytes = file.readAll(progressPart(progress_, 0, kReadShare, kProgressTotal));
    return readBytes(std::move(bytes), path);
}

BookmarkList BookmarkHtmlReader::readBytes(std::string bytes, const std::string& path) {
    BookmarkList list("文件 " + path);
    if (bytes.empty()) throw ExchangeError("文件 " + path + " 是空的, 没有可以导入的书签");
    if (static_cast<std::int64_t>(bytes.size()) > FileBytes::kMaxSize)
        throw ExchangeError(FileBytes::tooLarge(path, static_cast<std::int64_t>(bytes.size()),
                                                FileBytes::kMaxSize));

    std::size_t mark = 0;
    std::optional<Charset> charset = Charset::fromByteOrderMark(bytes, mark);
    if (!charset) charset = declaredCharset(std::string_view(bytes).substr(0, kHeadSize));
    if (!charset) charset = Charset::guess(bytes);

    // The text is converted once, and only when it is not UTF-8 already.
    std::string converted;
    std::string_view html = std::string_view(bytes).substr(mark);
    if (!charset->isUtf8() || !Charset::isValidUtf8(html)) {
        converted = charset->toUtf8(
            html, progressPart(progress_, kReadShare, kConvertShare, kProgressTotal));
        std::string().swap(bytes);
        html = converted;
    }
    if (!looksLikeBookmarks(html.substr(0, kHeadSize))) throw ExchangeError(notBookmarks(path));

    Parser parser(html, list,
                  progressPart(progress_, kConvertShare, kProgressTotal, kProgressTotal));
    if (!parser.run(path)) throw ExchangeError(notBookmarks(path));
    return list;
}

}  // namespace exchange
