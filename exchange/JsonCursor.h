#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// Walks a JSON text from front to back without building a tree of it, so
// that a reader keeps only the fields it wants. It is strict: whatever it
// steps over, read or skipped, must be JSON as RFC 8259 has it, so that a
// damaged file is reported as such instead of read in part. Errors throw
// JsonCursor::Error, which says where and whether the text simply ended
// there (a file cut short while it was being written).
class JsonCursor {
  public:
    class Error : public std::runtime_error {
      public:
        // line and column count from 1; the column in characters.
        Error(std::size_t position, std::size_t line, std::size_t column, bool atEnd)
            : std::runtime_error("JSON error"),
              position_(position),
              line_(line),
              column_(column),
              atEnd_(atEnd) {}
        std::size_t position() const { return position_; }
        std::size_t line() const { return line_; }
        std::size_t column() const { return column_; }
        bool atEnd() const { return atEnd_; }

      private:
        std::size_t position_;
        std::size_t line_;
        std::size_t column_;
        bool atEnd_;
    };

    enum class Type { Object, Array, String, Other };

    // Objects and arrays nested deeper than this are an error, not a crash.
    static constexpr std::size_t kMaxDepth = 512;

    explicit JsonCursor(std::string_view text);

    // The type of the value that comes next.
    Type peek();
    // Steps into an object; then nextKey() gives its keys one by one, each
    // followed by its value, and returns false after the last.
    void enterObject();
    bool nextKey(std::string& key);
    // Steps into an array; nextElement() returns false after the last.
    void enterArray();
    bool nextElement();
    // Steps through the array at hand, calling read for each object in it
    // (which must read that object whole) and skipping anything else.
    template <typename Read>
    void forEachObject(Read&& read) {
        enterArray();
        while (nextElement()) {
            if (peek() == Type::Object)
                read();
            else
                skipValue();
        }
    }
    // A string value, its escapes decoded.
    std::string readString();
    // The next value if it is a string; any other value is skipped and gives "".
    std::string readStringOrSkip();
    // Steps over the next value, checking it.
    void skipValue();
    // Checks that nothing but blanks follows the value read.
    void finish();

    std::size_t position() const { return pos_; }

  private:
    [[noreturn]] void fail() const;
    void skipBlanks();
    char peekChar();
    void expect(char c);
    void enter(char open);
    bool nextInContainer(char close);
    void readStringInto(std::string& out);
    void skipString();
    void skipKey();
    void skipScalar();
    void skipLiteral(std::string_view word);
    void skipNumber();
    void skipDigits();

    std::string_view text_;
    std::size_t pos_ = 0;
    // For each open container: whether its first member is still to come.
    std::vector<bool> first_;
};

}  // namespace exchange
