// The BLOB payload read as a stream of JSON events (nlohmann's SAX interface), straight from the
// base64url text of the JWS: no decoded copy of the payload and no tree of it is ever built, and
// only the members the report uses are kept. Icons stay where they are in the text; an entry
// keeps where its icon is, for the window to decode the one it shows.

#include <cctype>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "metadata/base64url.h"
#include "metadata/mds_blob.h"

namespace tolvane::metadata {

namespace {

using Json = nlohmann::json;

// Descriptions are one line in a row; anything longer is cut.
constexpr size_t kMaxDescription = 512;

// base64url text decoded a block at a time, handed out one character at a time. An invalid
// character ends the stream early (the parser then finds the JSON cut short) and is remembered.
class EncodedSource {
 public:
  explicit EncodedSource(std::string_view text) : text_(text) { Fill(); }
  bool AtEnd() const { return at_ == block_.size(); }
  char Peek() const { return static_cast<char>(block_[at_]); }
  void Advance() {
    ++consumed_;
    if (++at_ == block_.size()) Fill();
  }
  size_t consumed() const { return consumed_; }
  bool invalid() const { return invalid_; }

 private:
  // 64 KiB of text a block: large enough that the per-block cost vanishes, small beside the BLOB.
  static constexpr size_t kBlockCharacters = 64 * 1024;
  void Fill() {
    block_.clear();
    at_ = 0;
    if (invalid_ || next_ >= text_.size()) return;
    const std::string_view part = text_.substr(next_, kBlockCharacters);
    next_ += part.size();
    auto bytes = Base64UrlDecode(part);
    if (!bytes) {
      invalid_ = true;
      return;
    }
    block_ = std::move(*bytes);
  }

  std::string_view text_;
  size_t next_ = 0;
  std::vector<uint8_t> block_;
  size_t at_ = 0;
  size_t consumed_ = 0;
  bool invalid_ = false;
};

// Decoded JSON bytes already in memory.
class PlainSource {
 public:
  explicit PlainSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool AtEnd() const { return at_ == bytes_.size(); }
  char Peek() const { return static_cast<char>(bytes_[at_]); }
  void Advance() { ++at_; }
  size_t consumed() const { return at_; }
  bool invalid() const { return false; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// The input iterator nlohmann's iterator adapter reads from; the end iterator has no source.
template <class Source>
struct SourceIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  Source* source = nullptr;
  char operator*() const { return source->Peek(); }
  SourceIterator& operator++() {
    source->Advance();
    return *this;
  }
  bool operator==(const SourceIterator& other) const { return Done() == other.Done(); }
  bool operator!=(const SourceIterator& other) const { return !(*this == other); }
  bool Done() const { return source == nullptr || source->AtEnd(); }
};

// AAGUID "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (dashes optional) as `digits` lower-case digits.
std::optional<std::string> NormalisedHex(const std::string& text, size_t digits) {
  std::string hex;
  for (char c : text) {
    if (c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (hex.size() != digits) return std::nullopt;
  return hex;
}

std::string Description(const std::string& text) {
  std::string description = base::SanitizeUntrustedText(text);
  if (description.size() > kMaxDescription) {
    size_t cut = kMaxDescription;
    while (cut > 0 && (static_cast<unsigned char>(description[cut]) & 0xC0) == 0x80) --cut;
    description.resize(cut);
  }
  return description;
}

// What a container is, as far as the payload's shape matters; kSkip for everything else.
enum class Kind {
  kSkip,
  kRoot,
  kEntries,
  kEntry,
  kKeyIds,
  kReports,
  kReport,
  kStatement,
  kTypes,
  kRoots,
};

// The SAX handler: a stack of the containers it is in and the key last seen in the innermost
// object; a value is kept when its place and type are the ones the report reads.
class PayloadHandler : public nlohmann::json_sax<Json> {
 public:
  explicit PayloadHandler(std::function<size_t()> position) : position_(std::move(position)) {}

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t) override { return Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool binary(binary_t&) override { return Scalar(); }

  bool number_unsigned(number_unsigned_t value) override {
    const Kind at = Top();
    if (at == Kind::kRoot && key_ == "no") {
      blob_.no = value;
      haveNo_ = true;
    } else if (at == Kind::kStatement && key_ == "authenticatorVersion") {
      entry().authenticatorVersion = value <= UINT32_MAX
                                         ? std::optional<uint32_t>(static_cast<uint32_t>(value))
                                         : std::nullopt;
    }
    return Scalar();
  }

  bool string(string_t& value) override {
    switch (Top()) {
      case Kind::kRoot:
        if (key_ == "nextUpdate") blob_.nextUpdate = base::SanitizeUntrustedText(value);
        break;
      case Kind::kEntry:
        if (key_ == "aaguid") entry().aaguid = NormalisedHex(value, 32);
        break;
      case Kind::kKeyIds:
        if (auto hex = NormalisedHex(value, 40)) {
          entry().attestationCertificateKeyIdentifiers.push_back(std::move(*hex));
        }
        break;
      case Kind::kReport:
        if (key_ == "status") entry().statusReports.back().status = Sanitized(value);
        if (key_ == "effectiveDate") entry().statusReports.back().effectiveDate = Sanitized(value);
        break;
      case Kind::kStatement:
        if (key_ == "description") entry().description = Description(value);
        if (key_ == "icon") {
          entry().hasIcon = !value.empty();
          entry().icon.reset();
          if (!value.empty()) entry().icon = model::IconLocation{iconKeyEnd_, position_()};
        }
        break;
      case Kind::kTypes: entry().attestationTypes.push_back(Sanitized(value)); break;
      case Kind::kRoots:
        // A root that is no Base64 is left out: it could anchor nothing.
        if (auto der = Base64StandardDecode(value)) {
          entry().attestationRootCertificates.push_back(std::move(*der));
        }
        break;
      default: break;
    }
    return Scalar();
  }

  bool key(string_t& name) override {
    key_ = std::move(name);
    if (Top() == Kind::kStatement && key_ == "icon") iconKeyEnd_ = position_();
    return true;
  }

  bool start_object(std::size_t) override {
    Kind kind = Kind::kSkip;
    const Kind at = Top();
    if (stack_.empty()) {
      kind = Kind::kRoot;
    } else if (at == Kind::kEntries) {
      if (blob_.entries.size() == kMaxEntries) {
        why_ = "its payload lists more than " + std::to_string(kMaxEntries) + " entries";
        return false;
      }
      blob_.entries.emplace_back();
      kind = Kind::kEntry;
    } else if (at == Kind::kReports) {
      entry().statusReports.emplace_back();
      kind = Kind::kReport;
    } else if (at == Kind::kEntry && key_ == "metadataStatement") {
      kind = Kind::kStatement;
    }
    return Push(kind);
  }

  bool start_array(std::size_t) override {
    Kind kind = Kind::kSkip;
    const Kind at = Top();
    if (at == Kind::kRoot && key_ == "entries") {
      blob_.entries.clear();
      haveEntries_ = true;
      kind = Kind::kEntries;
    } else if (at == Kind::kEntry && key_ == "attestationCertificateKeyIdentifiers") {
      entry().attestationCertificateKeyIdentifiers.clear();
      kind = Kind::kKeyIds;
    } else if (at == Kind::kEntry && key_ == "statusReports") {
      entry().statusReports.clear();
      kind = Kind::kReports;
    } else if (at == Kind::kStatement && key_ == "attestationTypes") {
      entry().attestationTypes.clear();
      kind = Kind::kTypes;
    } else if (at == Kind::kStatement && key_ == "attestationRootCertificates") {
      entry().attestationRootCertificates.clear();
      kind = Kind::kRoots;
    }
    if (stack_.empty()) kind = Kind::kSkip;  // an array at the top is no payload
    if (!Push(kind)) return false;
    if (stack_.size() == 1) notObject_ = true;
    return true;
  }

  bool end_object() override { return Pop(); }
  bool end_array() override { return Pop(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    if (why_.empty()) why_ = "its payload is no JSON object";
    return false;
  }

  // The payload, or nullopt with the reason.
  std::optional<model::MetadataBlob> Finish(bool parsed, std::string* why) {
    if (!parsed || notObject_) {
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
  Kind Top() const { return stack_.empty() ? Kind::kSkip : stack_.back(); }
  model::MetadataEntry& entry() { return blob_.entries.back(); }
  static std::string Sanitized(const std::string& text) {
    return base::SanitizeUntrustedText(text);
  }

  bool Push(Kind kind) {
    if (stack_.size() >= kMaxJsonDepth) {
      why_ = "its payload is nested too deeply";
      return false;
    }
    stack_.push_back(kind);
    key_.clear();
    return true;
  }
  bool Pop() {
    stack_.pop_back();
    key_.clear();
    return true;
  }
  // A scalar at the top is no payload; elsewhere one that was not kept is simply passed.
  bool Scalar() {
    if (stack_.empty()) notObject_ = true;
    return true;
  }

  std::function<size_t()> position_;
  std::vector<Kind> stack_;
  std::string key_;
  size_t iconKeyEnd_ = 0;
  model::MetadataBlob blob_;
  bool haveNo_ = false;
  bool haveEntries_ = false;
  bool notObject_ = false;
  std::string why_;
};

template <class Source>
std::optional<model::MetadataBlob> Read(Source& source, std::string* why) {
  PayloadHandler handler([&source] { return source.consumed(); });
  const bool parsed = Json::sax_parse(SourceIterator<Source>{&source}, SourceIterator<Source>{},
                                      &handler, Json::input_format_t::json, true);
  if (source.invalid()) {
    *why = "a part of the JWS is not base64url";
    return std::nullopt;
  }
  return handler.Finish(parsed, why);
}

}  // namespace

std::optional<model::MetadataBlob> ParsePayload(std::span<const uint8_t> payload,
                                                std::string* why) {
  PlainSource source(payload);
  return Read(source, why);
}

std::optional<model::MetadataBlob> ParseEncodedPayload(std::string_view base64url,
                                                       std::string* why) {
  EncodedSource source(base64url);
  return Read(source, why);
}

}  // namespace tolvane::metadata
