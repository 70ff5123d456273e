#include "sync/Batch.h"

#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

#include "sync/SyncError.h"

namespace sitesync {

namespace {

constexpr std::uint8_t kSite = 0;
constexpr std::uint8_t kGroup = 1;
constexpr std::uint8_t kHasSuccessor = 1;

class Writer {
  public:
    void number(std::uint64_t v) {
        while (v >= 0x80) {
            out_ += static_cast<char>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        out_ += static_cast<char>(v);
    }
    void byte(std::uint8_t b) { out_ += static_cast<char>(b); }
    void id(const std::string& hex) {
        if (hex.size() != 32) throw std::invalid_argument("an id of 32 hexadecimal digits");
        for (std::size_t i = 0; i < 32; i += 2)
            out_ += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    void text(const std::string& t) {
        number(t.size());
        out_ += t;
    }
    std::string& bytes() { return out_; }

  private:
    std::string out_;
};

class Reader {
  public:
    Reader(const std::string& bytes, const std::string& name) : in_(bytes), name_(name) {}

    [[noreturn]] void bad() const {
        throw SyncError(SyncProblem::Damaged, "同步文件 " + name_ + " 的内容不对, 无法读取");
    }
    std::uint64_t number() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= in_.size()) bad();
            const auto b = static_cast<unsigned char>(in_[at_++]);
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        bad();
    }
    // A number that counts something each of which takes at least a byte.
    std::size_t count() {
        const std::uint64_t n = number();
        if (n > in_.size() - at_) bad();
        return static_cast<std::size_t>(n);
    }
    std::uint8_t byte() {
        if (at_ >= in_.size()) bad();
        return static_cast<std::uint8_t>(in_[at_++]);
    }
    std::string id() {
        if (in_.size() - at_ < 16) bad();
        static const char* const digits = "0123456789abcdef";
        std::string hex;
        for (int i = 0; i < 16; ++i) {
            const auto b = static_cast<unsigned char>(in_[at_++]);
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        return hex;
    }
    std::string text() {
        const std::size_t n = count();
        std::string t = in_.substr(at_, n);
        at_ += n;
        return t;
    }
    bool done() const { return at_ == in_.size(); }

  private:
    const std::string& in_;
    const std::string& name_;
    std::size_t at_ = 0;
};

bool isId(const std::string& s) {
    if (s.size() != 32) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::optional<double> placeValue(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string placeText(double place) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, place);
    return std::string(text, ec == std::errc() ? end : text);
}

std::string encodeBatch(const Batch& batch) {
    std::map<DeviceId, std::uint64_t> numbers;
    std::vector<DeviceId> devices;
    const auto number = [&](const DeviceId& d) {
        const auto [it, added] = numbers.emplace(d, devices.size());
        if (added) devices.push_back(d);
        return it->second;
    };
    Writer body;
    body.number(batch.read.size());
    for (const auto& [device, sequence] : batch.read) {
        body.number(number(device));
        body.number(sequence);
    }
    body.number(batch.records.size());
    const auto versions = [&](const VersionVector& v) {
        body.number(v.entries().size());
        for (const auto& [device, counter] : v.entries()) {
            body.number(number(device));
            body.number(static_cast<std::uint64_t>(counter));
        }
    };
    for (const Record& r : batch.records) {
        body.byte(r.kind == Kind::Site ? kSite : kGroup);
        body.id(r.id);
        versions(r.seen);
        versions(r.deletions);
        body.byte(r.successor.empty() ? 0 : kHasSuccessor);
        if (!r.successor.empty()) body.id(r.successor);
        body.number(r.fields.size());
        for (const Field& f : r.fields) {
            body.number(number(f.dot.device));
            body.number(static_cast<std::uint64_t>(f.dot.counter));
            body.text(f.value);
        }
    }
    Writer out;
    out.number(devices.size());
    for (const DeviceId& d : devices) out.id(d);
    out.bytes() += body.bytes();
    return std::move(out.bytes());
}

Batch decodeBatch(const std::string& bytes, const std::string& name) {
    Reader in(bytes, name);
    std::vector<DeviceId> devices(in.count());
    for (DeviceId& d : devices) d = in.id();
    const auto device = [&]() -> const DeviceId& {
        const std::uint64_t n = in.number();
        if (n >= devices.size()) in.bad();
        return devices[static_cast<std::size_t>(n)];
    };
    const auto counter = [&] {
        const std::uint64_t c = in.number();
        if (c > static_cast<std::uint64_t>(INT64_MAX >> 12)) in.bad();
        return static_cast<std::int64_t>(c);
    };
    Batch batch;
    batch.read.resize(in.count());
    for (auto& [d, sequence] : batch.read) {
        d = device();
        sequence = in.number();
    }
    batch.records.resize(in.count());
    const auto versions = [&](VersionVector& v) {
        const std::size_t n = in.count();
        for (std::size_t i = 0; i < n; ++i) {
            const DeviceId& d = device();
            v.add({d, counter()});
        }
    };
    for (Record& r : batch.records) {
        const std::uint8_t kind = in.byte();
        if (kind != kSite && kind != kGroup) in.bad();
        r.kind = kind == kSite ? Kind::Site : Kind::Group;
        r.id = in.id();
        versions(r.seen);
        versions(r.deletions);
        const std::uint8_t flags = in.byte();
        if (flags & ~kHasSuccessor) in.bad();
        if (flags & kHasSuccessor) r.successor = in.id();
        const std::size_t fields = in.count();
        if (fields != 0 && fields != fieldCount(r.kind)) in.bad();
        r.fields.resize(fields);
        for (Field& f : r.fields) {
            f.dot.device = device();
            f.dot.counter = counter();
            f.value = in.text();
        }
        if (r.kind == Kind::Site && fields != 0) {
            const std::string& group = r.fields[kSiteGroup].value;
            if (!group.empty() && !isId(group)) in.bad();
        }
        if (r.kind == Kind::Group && fields != 0 && !placeValue(r.fields[kGroupPlace].value))
            in.bad();
    }
    if (!in.done()) in.bad();
    return batch;
}

}  // namespace sitesync
