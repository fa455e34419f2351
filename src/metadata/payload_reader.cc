// The BLOB payload read by a small recursive-descent JSON reader of our own, straight from the
// base64url text of the JWS, a block at a time: no decoded copy of the payload and no tree of it
// is ever built. Only the members the report uses are materialised; everything else, the icons'
// Base64 above all, is scanned past at the speed of a table lookup per byte and checked all the
// same (RFC 8259 grammar, escapes, UTF-8). An entry keeps where its icon is, for the window to
// decode the one it shows.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/text.h"
#include "metadata/mds_blob.h"
#include "metadata/payload_places.h"
#include "metadata/payload_sources.h"
#include "metadata/payload_text.h"

namespace tolvane::metadata {

namespace {

// Descriptions are one line in a row; anything longer is cut, as are the other texts kept (dates,
// statuses, attestation types), which are a few words each.
constexpr size_t kMaxDescription = 512;
constexpr size_t kMaxShortText = 128;
// Longer than any form of an AAGUID or key identifier, dashes included.
constexpr size_t kMaxHexText = 128;
// What is kept of the payload may take a quarter of the decoded payload, or 4 MiB for a small one:
// the peak stays under twice the file whatever the payload lists (a list of millions of empty
// status reports would otherwise cost tens of bytes kept for each three bytes read).
constexpr size_t kMinKeptBudget = 4 * 1024 * 1024;
// What the allocator adds to each block it hands out, roughly.
constexpr size_t kAllocationOverhead = 16;
// No member name this reader looks for is longer; a longer one is scanned without being kept.
constexpr size_t kMaxKeyKept = 64;

using payload::AppendUtf8;
using payload::Cut;
using payload::EncodedSource;
using payload::kBackslash;
using payload::kControl;
using payload::kHigh;
using payload::kPlain;
using payload::kQuote;
using payload::kStringClasses;
using payload::MemberPlace;
using payload::NormalisedHex;
using payload::Place;
using payload::PlainSource;

// The reader. Every function returns false at the first fault, with `why_` set when the fault is
// not simply bad JSON; the recursion is bounded by kMaxJsonDepth.
template <class Source>
class PayloadReader {
 public:
  PayloadReader(Source& source, size_t payloadBytes)
      : source_(source), budget_(std::max(kMinKeptBudget, payloadBytes / 4)) {}

  std::optional<model::MetadataBlob> Read(std::string* why) {
    bool parsed = false;
    SkipWhiteSpace();
    if (Peek() == '{') {
      parsed = Object(Place::kRoot, 1);
      SkipWhiteSpace();
      parsed = parsed && Peek() < 0;
    }
    if (source_.invalid()) {
      *why = "a part of the JWS is not base64url";
      return std::nullopt;
    }
    if (!parsed) {
      *why = why_.empty() ? "its payload is no JSON object" : why_;
      return std::nullopt;
    }
    if (!haveNo_) {
      *why = "its payload has no serial number 'no'";
      return std::nullopt;
    }
    if (!haveEntries_) {
      *why = "its payload has no 'entries' list";
      return std::nullopt;
    }
    return std::move(blob_);
  }

 private:
  // The next byte, or -1 at the end.
  int Peek() {
    if (at_ == end_ && !Refill()) return -1;
    return *at_;
  }
  void Advance() { ++at_; }
  int Take() {
    const int c = Peek();
    if (c >= 0) ++at_;
    return c;
  }
  bool Refill() {
    consumedBefore_ += static_cast<size_t>(end_ - begin_);
    begin_ = end_ = at_ = nullptr;
    while (source_.Next(&begin_, &end_)) {
      at_ = begin_;
      if (begin_ != end_) return true;
    }
    begin_ = end_ = at_ = nullptr;
    return false;
  }
  // Bytes of the payload read so far.
  size_t Position() const { return consumedBefore_ + static_cast<size_t>(at_ - begin_); }

  void SkipWhiteSpace() {
    for (;;) {
      while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
      if (at_ != end_ || !Refill()) return;
    }
  }

  bool Expect(const char* literal) {
    for (; *literal != '\0'; ++literal) {
      if (Take() != static_cast<unsigned char>(*literal)) return false;
    }
    return true;
  }

  model::MetadataEntry& entry() { return blob_.entries.back(); }

  bool Value(Place place, size_t depth) {
    switch (Peek()) {
      case '{': return Object(place, depth + 1);
      case '[': return Array(place, depth + 1);
      case '"': return StringValue(place);
      case 't': return Expect("true");
      case 'f': return Expect("false");
      case 'n': return Expect("null");
      default: return Number(place);
    }
  }

  bool Deeper(size_t depth) {
    if (depth <= kMaxJsonDepth) return true;
    why_ = "its payload is nested too deeply";
    return false;
  }

  // An object at `place`; its members' values are read at the places their names give.
  bool Object(Place place, size_t depth) {
    if (!Deeper(depth)) return false;
    Advance();  // '{'
    if (place == Place::kEntry) {
      if (blob_.entries.size() == kMaxEntries) {
        why_ = "its payload lists more than " + std::to_string(kMaxEntries) + " entries";
        return false;
      }
      if (!Keep(sizeof(model::MetadataEntry))) return false;
      blob_.entries.emplace_back();
    } else if (place == Place::kReport) {
      if (!Keep(sizeof(model::StatusReport))) return false;
      entry().statusReports.emplace_back();
    } else if (place != Place::kRoot && place != Place::kStatement) {
      place = Place::kSkip;
    }
    SkipWhiteSpace();
    if (Peek() == '}') {
      Advance();
      return true;
    }
    for (;;) {
      SkipWhiteSpace();
      if (Peek() != '"') return false;
      Advance();
      key_.clear();
      if (!String(&key_, kMaxKeyKept)) return false;
      if (place == Place::kStatement && key_ == "icon") iconKeyEnd_ = Position();
      SkipWhiteSpace();
      if (Take() != ':') return false;
      SkipWhiteSpace();
      const Place member = place == Place::kSkip ? Place::kSkip : MemberPlace(place, key_);
      // A repeated member counts as its last: "no" or "entries" given again as something else
      // is none.
      if (member == Place::kNo) haveNo_ = false;
      if (member == Place::kEntries) {
        haveEntries_ = false;
        blob_.entries.clear();
      }
      if (!Value(member, depth)) return false;
      SkipWhiteSpace();
      const int c = Take();
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  // An array at `place`; its elements are at the place of what it lists.
  bool Array(Place place, size_t depth) {
    if (!Deeper(depth)) return false;
    Advance();  // '['
    Place element = Place::kSkip;
    switch (place) {
      case Place::kEntries:
        blob_.entries.clear();
        haveEntries_ = true;
        element = Place::kEntry;
        break;
      case Place::kKeyIds:
        entry().attestationCertificateKeyIdentifiers.clear();
        element = Place::kKeyId;
        break;
      case Place::kReports:
        entry().statusReports.clear();
        element = Place::kReport;
        break;
      case Place::kTypes:
        entry().attestationTypes.clear();
        element = Place::kType;
        break;
      case Place::kRoots:
        entry().attestationRootCertificates.clear();
        element = Place::kRootCertificate;
        break;
      default: place = Place::kSkip; break;
    }
    SkipWhiteSpace();
    if (Peek() == ']') {
      Advance();
      return true;
    }
    for (;;) {
      SkipWhiteSpace();
      if (!Value(element, depth)) return false;
      SkipWhiteSpace();
      const int c = Take();
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  // A string value, kept when its place is one the report reads.
  bool StringValue(Place place) {
    Advance();  // '"'
    switch (place) {
      case Place::kNextUpdate:
      case Place::kAaguid:
      case Place::kKeyId:
      case Place::kStatus:
      case Place::kEffectiveDate:
      case Place::kDescription:
      case Place::kType:
      case Place::kRootCertificate: break;
      case Place::kIcon: {
        // Only whether there is one and where it ends are kept.
        const size_t before = Position();
        if (!String(nullptr, 0)) return false;
        entry().hasIcon = Position() - before > 1;
        entry().icon.reset();
        if (entry().hasIcon) entry().icon = model::IconLocation{iconKeyEnd_, Position()};
        return true;
      }
      default: return String(nullptr, 0);
    }
    // Only as much of a value is read into memory as can be kept of it; a root certificate may
    // take what is left of the budget.
    size_t limit = kMaxShortText + 3;
    if (place == Place::kDescription) limit = kMaxDescription + 3;
    if (place == Place::kAaguid || place == Place::kKeyId) limit = kMaxHexText;
    if (place == Place::kRootCertificate) limit = budget_ - kept_;
    std::string value;
    if (!String(&value, limit + 1)) return false;
    const bool tooLong = value.size() > limit;
    if (!Keep(sizeof(std::string) + std::min(value.size(), limit))) return false;
    switch (place) {
      case Place::kNextUpdate: blob_.nextUpdate = Cut(value, kMaxShortText); break;
      case Place::kAaguid:
        entry().aaguid = tooLong ? std::nullopt : NormalisedHex(value, 32);
        break;
      case Place::kKeyId:
        if (auto hex = tooLong ? std::nullopt : NormalisedHex(value, 40)) {
          entry().attestationCertificateKeyIdentifiers.push_back(std::move(*hex));
        }
        break;
      case Place::kStatus: entry().statusReports.back().status = Cut(value, kMaxShortText); break;
      case Place::kEffectiveDate:
        entry().statusReports.back().effectiveDate = Cut(value, kMaxShortText);
        break;
      case Place::kDescription: entry().description = Cut(value, kMaxDescription); break;
      case Place::kType: entry().attestationTypes.push_back(Cut(value, kMaxShortText)); break;
      case Place::kRootCertificate:
        // A root that is no Base64 is left out: it could anchor nothing.
        if (auto der = Base64StandardDecode(value)) {
          entry().attestationRootCertificates.push_back(std::move(*der));
        }
        break;
      default: break;
    }
    return true;
  }

  // The rest of a string after its opening quote, decoded into `out` (at most `limit` bytes of
  // it) or only checked when `out` is null. Runs of plain bytes are scanned a block at a time.
  bool String(std::string* out, size_t limit) {
    for (;;) {
      const uint8_t* run = at_;
      while (at_ != end_ && kStringClasses.of[*at_] == kPlain) ++at_;
      if (out != nullptr && at_ != run && out->size() < limit) {
        out->append(reinterpret_cast<const char*>(run),
                    std::min(static_cast<size_t>(at_ - run), limit - out->size()));
      }
      const int c = Peek();
      if (c < 0) return false;
      switch (kStringClasses.of[c]) {
        case kPlain: continue;  // the block ended inside a run
        case kQuote: Advance(); return true;
        case kControl: return false;
        case kBackslash: {
          Advance();
          uint32_t code = 0;
          if (!Escape(&code)) return false;
          if (out != nullptr && out->size() < limit) AppendUtf8(code, out);
          break;
        }
        default: {
          char bytes[4];
          size_t count = 0;
          if (!Utf8Sequence(bytes, &count)) return false;
          if (out != nullptr && out->size() < limit) out->append(bytes, count);
          break;
        }
      }
    }
  }

  // An escape after its backslash (RFC 8259 §7), a surrogate pair as one code point.
  bool Escape(uint32_t* code) {
    switch (Take()) {
      case '"': *code = '"'; return true;
      case '\\': *code = '\\'; return true;
      case '/': *code = '/'; return true;
      case 'b': *code = '\b'; return true;
      case 'f': *code = '\f'; return true;
      case 'n': *code = '\n'; return true;
      case 'r': *code = '\r'; return true;
      case 't': *code = '\t'; return true;
      case 'u': break;
      default: return false;
    }
    if (!Hex4(code) || (*code >= 0xDC00 && *code <= 0xDFFF)) return false;
    if (*code < 0xD800 || *code > 0xDBFF) return true;
    uint32_t low = 0;
    if (Take() != '\\' || Take() != 'u' || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) {
      return false;
    }
    *code = 0x10000 + ((*code - 0xD800) << 10) + (low - 0xDC00);
    return true;
  }

  bool Hex4(uint32_t* value) {
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = Take();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return false;
      *value = *value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
  }

  // One well-formed UTF-8 sequence (RFC 3629 §4: no overlong forms, no surrogates, nothing past
  // U+10FFFF), which may run across blocks.
  bool Utf8Sequence(char* bytes, size_t* count) {
    const int lead = Take();
    int low = 0x80;
    int high = 0xBF;
    size_t follow = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    bytes[0] = static_cast<char>(lead);
    for (size_t i = 1; i <= follow; ++i) {
      const int c = Take();
      if (c < low || c > high) return false;
      bytes[i] = static_cast<char>(c);
      low = 0x80;
      high = 0xBF;
    }
    *count = follow + 1;
    return true;
  }

  // A number (RFC 8259 §6). Only a plain non-negative integer that fits 64 bits is a value the
  // report keeps; fractions, exponents and negatives are checked and passed.
  bool Number(Place place) {
    bool negative = false;
    if (Peek() == '-') {
      negative = true;
      Advance();
    }
    int c = Peek();
    if (c < '0' || c > '9') return false;
    uint64_t value = 0;
    bool fits = true;
    if (c == '0') {
      Advance();
    } else {
      while ((c = Peek()) >= '0' && c <= '9') {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) fits = false;
        value = value * 10 + digit;
        Advance();
      }
    }
    bool integer = true;
    if (Peek() == '.') {
      integer = false;
      Advance();
      if (!Digits()) return false;
    }
    if (c = Peek(); c == 'e' || c == 'E') {
      integer = false;
      Advance();
      if (c = Peek(); c == '+' || c == '-') Advance();
      if (!Digits()) return false;
    }
    if (negative || !integer || !fits) return true;
    if (place == Place::kNo) {
      blob_.no = value;
      haveNo_ = true;
    } else if (place == Place::kVersion) {
      entry().authenticatorVersion = value <= UINT32_MAX
                                         ? std::optional<uint32_t>(static_cast<uint32_t>(value))
                                         : std::nullopt;
    }
    return true;
  }

  // Counts `bytes` more kept; false, with the reason, past the budget.
  bool Keep(size_t bytes) {
    kept_ += bytes + kAllocationOverhead;
    if (kept_ <= budget_) return true;
    why_ = "its payload lists more than can be kept in " + std::to_string(budget_ / (1024 * 1024)) +
           " MiB";
    return false;
  }

  // One or more digits.
  bool Digits() {
    int c = Peek();
    if (c < '0' || c > '9') return false;
    while ((c = Peek()) >= '0' && c <= '9') Advance();
    return true;
  }

  Source& source_;
  const uint8_t* begin_ = nullptr;
  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  size_t consumedBefore_ = 0;
  const size_t budget_;
  size_t kept_ = 0;
  std::string key_;
  size_t iconKeyEnd_ = 0;
  model::MetadataBlob blob_;
  bool haveNo_ = false;
  bool haveEntries_ = false;
  std::string why_;
};

}  // namespace

std::optional<model::MetadataBlob> ParsePayload(std::span<const uint8_t> payload,
                                                std::string* why) {
  PlainSource source(payload);
  return PayloadReader<PlainSource>(source, payload.size()).Read(why);
}

std::optional<model::MetadataBlob> ParseEncodedPayload(std::string_view base64url,
                                                       std::string* why) {
  EncodedSource source(base64url);
  return PayloadReader<EncodedSource>(source, base64url.size() / 4 * 3).Read(why);
}

}  // namespace tolvane::metadata
