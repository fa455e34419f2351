// The payload reader's own JSON grammar, and its reading across the blocks its base64url text is
// decoded in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/base64url.h"
#include "metadata/mds_blob.h"

namespace tolvane::metadata {
namespace {

// Wraps ParsePayload for text payloads by viewing the string's bytes as the byte span it takes.
// When nullopt comes back, `why` receives the reason.
std::optional<model::MetadataBlob> Read(const std::string& payload, std::string* why) {
  return ParsePayload({reinterpret_cast<const uint8_t*>(payload.data()), payload.size()}, why);
}

// Builds a minimal valid blob whose extra member "x" holds depth - 1 nested empty arrays, so the
// outer object is the first level: Nested(3) gives {"no":1,"entries":[],"x":[[]]}, three levels in
// all. depth must be at least 1, since depth - 1 on zero wraps around.
std::string Nested(size_t depth) {
  return R"({"no":1,"entries":[],"x":)" + std::string(depth - 1, '[') +
         std::string(depth - 1, ']') + "}";
}

TEST(PayloadReader, ReadsOnlyJson) {
  struct GrammarCase {
    const char* name;
    std::string payload;
    bool read;
  };
  const std::string good = R"({"no":1,"entries":[]})";
  // Each faulty case keeps a valid "no" and "entries" where it can, so a refusal can only come
  // from the grammar fault it names. 64 levels is the deepest nesting accepted and 65 the first
  // refused; UTF-8 must be well formed even inside a string that is only skipped.
  const std::vector<GrammarCase> cases = {
      {"minimal", good, true},
      {"white space everywhere", " \t\r\n{ \"no\" : 1 ,\n\"entries\" : [ ] }\n ", true},
      {"every kind of value skipped",
       R"({"no":1,"entries":[],"x":[true,false,null,-0,1.5e-3,0.25E+2,"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00",{},[]]})",
       true},
      {"UTF-8 in a skipped string", "{\"no\":1,\"entries\":[],\"x\":\"\xC3\xA9\xF0\x9F\x98\x80\"}",
       true},
      {"64 levels", Nested(64), true},
      {"65 levels", Nested(65), false},
      {"text after the object", good + "x", false},
      {"a second object", good + "{}", false},
      {"an array at the top", "[" + good + "]", false},
      {"cut short", good.substr(0, good.size() - 1), false},
      {"empty", "", false},
      {"missing colon", R"({"no" 1,"entries":[]})", false},
      {"trailing comma in an object", R"({"no":1,"entries":[],})", false},
      {"trailing comma in an array", R"({"no":1,"entries":[{},]})", false},
      {"leading zero", R"({"no":01,"entries":[]})", false},
      {"fraction without digits", R"({"no":1,"entries":[],"x":1.})", false},
      {"exponent without digits", R"({"no":1,"entries":[],"x":1e+})", false},
      {"a lone minus", R"({"no":1,"entries":[],"x":-})", false},
      {"a misspelt literal", R"({"no":1,"entries":[],"x":tru})", false},
      {"an unknown escape", R"({"no":1,"entries":[],"x":"\x41"})", false},
      {"a short \\u escape", R"({"no":1,"entries":[],"x":"\u12"})", false},
      {"a lone high surrogate", R"({"no":1,"entries":[],"x":"\ud83d"})", false},
      {"a lone low surrogate", R"({"no":1,"entries":[],"x":"\ude00"})", false},
      {"a raw control character", "{\"no\":1,\"entries\":[],\"x\":\"a\nb\"}", false},
      {"an overlong UTF-8 form", "{\"no\":1,\"entries\":[],\"x\":\"\xC0\xAF\"}", false},
      {"a UTF-8 surrogate", "{\"no\":1,\"entries\":[],\"x\":\"\xED\xA0\x80\"}", false},
      {"a cut UTF-8 sequence", "{\"no\":1,\"entries\":[],\"x\":\"\xE2\x82\"}", false},
      {"past U+10FFFF", "{\"no\":1,\"entries\":[],\"x\":\"\xF4\x90\x80\x80\"}", false},
      {"a single quote string", R"({"no":1,"entries":[],"x":'a'})", false},
      {"a key that is no string", R"({"no":1,"entries":[],x:1})", false},
  };
  for (const GrammarCase& c : cases) {
    std::string why;
    const auto blob = Read(c.payload, &why);
    // The reader's reason is printed so that a wrong verdict shows why it was reached.
    EXPECT_EQ(blob.has_value(), c.read) << c.name << ": " << why;
    if (!c.read) {
      // Every refusal must come with a reason.
      EXPECT_FALSE(why.empty()) << c.name;
    }
  }
  // The 65-level case is checked again by its message, so it is known to fail on its depth and not
  // on some other fault.
  std::string why;
  EXPECT_FALSE(Read(Nested(65), &why));
  EXPECT_NE(why.find("nested too deeply"), std::string::npos) << why;
}

// A member given twice counts as its last, as a full JSON parser would have it.
TEST(PayloadReader, TakesTheLastOfARepeatedMember) {
  struct RepeatCase {
    const char* name;
    std::string payload;
    std::optional<uint64_t> no;  // nullopt: refused
    // How many entries the kept blob holds; not checked when the case is refused.
    size_t entries = 0;
  };
  // A later value of the wrong kind refuses the payload even after a good one.
  // 18446744073709551615 is the largest accepted "no", and one more is refused. 1.0 counts as a
  // fraction, not an integer. Only object elements of "entries" become entries, so
  // [{},1,"x",[{}],{}] yields two.
  const std::vector<RepeatCase> cases = {
      {"no twice", R"({"no":1,"no":7,"entries":[]})", 7},
      {"no, then a text", R"({"no":1,"no":"7","entries":[]})", std::nullopt},
      {"no, then a negative", R"({"no":1,"no":-7,"entries":[]})", std::nullopt},
      {"no past 64 bits", R"({"no":18446744073709551616,"entries":[]})", std::nullopt},
      {"no at 64 bits", R"({"no":18446744073709551615,"entries":[]})", UINT64_MAX},
      {"no as a fraction", R"({"no":1.0,"entries":[]})", std::nullopt},
      {"entries twice", R"({"no":1,"entries":[{},{}],"entries":[{}]})", 1, 1},
      {"entries, then an object", R"({"no":1,"entries":[{}],"entries":{}})", std::nullopt},
      {"only objects are entries", R"({"no":1,"entries":[{},1,"x",[{}],{}]})", 1, 2},
  };
  for (const RepeatCase& c : cases) {
    std::string why;
    const auto blob = Read(c.payload, &why);
    // ASSERT rather than EXPECT, so *c.no is never read from a nullopt.
    ASSERT_EQ(blob.has_value(), c.no.has_value()) << c.name << ": " << why;
    if (!blob) continue;
    EXPECT_EQ(blob->no, *c.no) << c.name;
    EXPECT_EQ(blob->entries.size(), c.entries) << c.name;
  }
}

// What is kept is bounded by the payload's size, whatever it lists, so the peak stays under
// twice the file; texts are read only as far as they are kept.
TEST(PayloadReader, BoundsWhatItKeeps) {
  std::string reports;
  // Makes about 3 MB of empty objects: 2 bytes for the first and 3 for each of the other 999,999.
  for (int i = 0; i < 1000000; ++i) reports += i == 0 ? "{}" : ",{}";
  const std::string entry = R"({"no":1,"entries":[{"metadataStatement":{)";
  struct BoundCase {
    const char* name;
    std::string payload;
    bool read;
  };
  // A million status reports and a 6 MB root certificate are refused, because each would have to
  // be kept whole. A 6 MB description is accepted, because only a bounded prefix of it is kept.
  const std::vector<BoundCase> cases = {
      {"a million empty status reports",
       R"({"no":1,"entries":[{"statusReports":[)" + reports + "]}]}", false},
      {"a root certificate of 6 MB",
       entry + R"("attestationRootCertificates":[")" + std::string(6000000, 'A') + "\"]}}]}",
       false},
      {"a description of 6 MB", entry + R"("description":")" + std::string(6000000, 'd') + "\"}}]}",
       true},
  };
  for (const BoundCase& c : cases) {
    std::string why;
    const auto blob = Read(c.payload, &why);
    ASSERT_EQ(blob.has_value(), c.read) << c.name << ": " << why;
    if (!c.read) {
      // The refusal must name the keeping limit, not a grammar fault.
      EXPECT_NE(why.find("more than can be kept"), std::string::npos) << c.name << ": " << why;
    }
  }
  std::string why;
  // The description is 600 d's and then an é, and the AAGUID has 200 extra dashes. Only the first
  // 512 characters of the description are kept, so the é is never reached.
  const auto blob = Read(entry + R"("description":")" + std::string(600, 'd') + "\u00e9\"}," +
                             R"("aaguid":"7d1f3c52-a84e-4b21-9c0d-6e15f293b840)" +
                             std::string(200, '-') + "\"}]}",
                         &why);
  ASSERT_TRUE(blob) << why;
  EXPECT_EQ(blob->entries[0].description, std::string(512, 'd'));
  EXPECT_FALSE(blob->entries[0].aaguid);  // its digits are there, but not in any AAGUID's form
}

// The base64url text is decoded a block at a time (64 Ki characters, 48 KiB of JSON): a value
// that lies across two blocks reads as it does whole. A filler moves the interesting part of the
// payload over the boundary a byte at a time.
TEST(PayloadReader, ReadsValuesThatCrossABlock) {
  // Each base64url character carries 6 bits, so a block of 65536 characters decodes to 65536 / 4 *
  // 3 = 49152 bytes of JSON.
  constexpr size_t kBlockBytes = 64 * 1024 / 4 * 3;
  const std::string tail =
      R"(","entries":[{"aaguid":"7D1F3C52-A84E-4B21-9C0D-6E15F293B840","metadataStatement":)"
      R"({"description":"caf\u00e9 \ud83d\ude00 \u00e9t\u00e9 )"
      "\xC3\xA9"
      R"(","icon":"data:x",)"
      R"("authenticatorVersion":123456789}}],"no":4294967296})";
  const std::string head = R"({"x":")";
  for (size_t shift = 0; shift < tail.size(); ++shift) {
    // The filler lies inside the string "x", so any amount of it is valid JSON. The tail starts at
    // byte kBlockBytes - shift: at shift 0 it begins exactly on the block boundary, and each
    // further shift moves one more tail byte into the first block, until every boundary position
    // within the tail is tried.
    const std::string payload = head + std::string(kBlockBytes - head.size() - shift, 'a') + tail;
    std::string why;
    // Reading the plain payload gives a reference whose icon offsets the block-by-block reading
    // must match.
    const auto whole = Read(payload, &why);
    ASSERT_TRUE(whole) << shift << ": " << why;
    const std::string encoded = Base64UrlEncode({payload.begin(), payload.end()});
    const auto blob = ParseEncodedPayload(encoded, &why);
    ASSERT_TRUE(blob) << shift << ": " << why;
    // "no" comes last, after "entries", and is 2^32, one past the 32-bit range.
    EXPECT_EQ(blob->no, 4294967296u) << shift;
    ASSERT_EQ(blob->entries.size(), 1u) << shift;
    const model::MetadataEntry& entry = blob->entries[0];
    // The kept AAGUID is lowercase with its dashes removed.
    EXPECT_EQ(entry.aaguid, "7d1f3c52a84e4b219c0d6e15f293b840") << shift;
    EXPECT_EQ(entry.description, "caf\u00e9 \U0001F600 \u00e9t\u00e9 \u00e9") << shift;
    EXPECT_EQ(entry.authenticatorVersion, 123456789u) << shift;
    ASSERT_TRUE(entry.icon) << shift;
    // The icon is kept as offsets into the decoded payload, from the end of its key to the end of
    // its value, so slicing the plain payload with them gives the colon and the quoted value.
    EXPECT_EQ(payload.substr(entry.icon->keyEnd, entry.icon->valueEnd - entry.icon->keyEnd),
              R"(:"data:x")")
        << shift;
    ASSERT_TRUE(whole->entries[0].icon);
    EXPECT_EQ(whole->entries[0].icon->valueEnd, entry.icon->valueEnd) << shift;
  }
}

TEST(PayloadReader, RefusesBase64urlFaultsInAnyBlock) {
  // The JSON is about 100 KB and encodes to about 133,000 characters. Positions 5, 70000 and the
  // last character therefore fall in the first, second and third blocks of 65536 characters.
  const std::string payload = R"({"no":1,"entries":[],"x":")" + std::string(100000, 'a') + "\"}";
  const std::string encoded = Base64UrlEncode({payload.begin(), payload.end()});
  for (size_t at : {size_t{5}, size_t{70000}, encoded.size() - 1}) {
    std::string bad = encoded;
    // '+' is a standard base64 character but lies outside the base64url alphabet.
    bad[at] = '+';
    std::string why;
    EXPECT_FALSE(ParseEncodedPayload(bad, &why)) << at;
    EXPECT_NE(why.find("not base64url"), std::string::npos) << at << ": " << why;
  }
}

}  // namespace
}  // namespace tolvane::metadata
