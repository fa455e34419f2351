/*
 * Checks how MetadataExplorerAddress turns a value text into a metadata explorer address. The text
 * after a lowercase "aaguid:" prefix, with or without a space, is cut by position into groups of
 * 8, 4, 4, 4 and 12 characters joined by hyphens. Case is kept, characters past 32 are ignored,
 * and any other text gives "". A second test passes the base explicitly and shows that an address
 * over 255 bytes also gives "".
 */
#include "ui/metadata_link.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::ui {
namespace {

// Builds each expected address from the same base and path, so only the query differs; with no
// digits the query is four hyphens alone.
std::string Explorer(const std::string& query) {
  return std::string(MetadataExplorerBase()) + "/fido-mds-explorer/?aaguid=" + query;
}

struct LinkCase {
  const char* name;
  std::string value;
  std::string expected;  // "" when nothing opens
};

TEST(MetadataLinkTest, AddressFromTheValueText) {
  const LinkCase cases[] = {
      {"survey row", "aaguid: abababababababababababababababab",
       Explorer("abababab-abab-abab-abab-abababababab")},
      {"no space after the colon", "aaguid:abababababababababababababababab",
       Explorer("abababab-abab-abab-abab-abababababab")},
      {"colon alone", "aaguid:", Explorer("----")},
      {"case of the digits kept", "aaguid: 0123456789ABCDEF0123456789abcdef",
       Explorer("01234567-89AB-CDEF-0123-456789abcdef")},
      {"short text cut by position", "aaguid: 0123456789", Explorer("01234567-89---")},
      {"digits past 32 unused", "aaguid: 0123456789abcdef0123456789abcdefFFFF",
       Explorer("01234567-89ab-cdef-0123-456789abcdef")},
      {"capitals do not match", "AAGUID: abababababababababababababababab", ""},
      {"other row", "versions: FIDO_2_0  ", ""},
      {"empty (no row hit)", "", ""},
      {"prefix of aaguid", "aagu", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MetadataExplorerAddress(c.value), c.expected) << c.name;
  }
}

TEST(MetadataLinkTest, AddressBeyond255BytesOpensNothing) {
  const std::string value = "aaguid: " + std::string(32, 'a');
  // 27 bytes of path and query, 36 of AAGUID: a base of 192 bytes gives exactly 255.
  const std::string fits = "https://" + std::string(184, 'x');
  EXPECT_EQ(MetadataExplorerAddress(value, fits).size(), 255u);
  EXPECT_EQ(MetadataExplorerAddress(value, fits + "x"), "");
}

}  // namespace
}  // namespace tolvane::ui
