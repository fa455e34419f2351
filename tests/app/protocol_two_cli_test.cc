// The program's FIDO2 fetch, PIN on standard input, against a key that speaks PIN/UV auth
// protocol two only (and refuses protocol one): the simulated key behind a loopback UDP socket.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "attestation/temp_dir.h"
#include "simkey/demo_profile.h"
#include "support/free_udp_port.h"
#include "support/program_run.h"
#include "support/udp_key_bridge.h"

namespace tolvane::app {
namespace {

using test_support::ProgramRun;

ProgramRun FetchOverUdp(uint16_t keyPort, const std::string& dir) {
  const std::string errPath = dir + "/stderr.txt";
  const std::string command =
      std::string("printf '123456\\n' | '") + TOLVANE_BINARY +
      "' fetch fido2 --yes --pin-stdin --json --udp 127.0.0.1:" + std::to_string(keyPort) +
      " --udp-listen " + std::to_string(test_support::FreeUdpPort()) + " 2>'" + errPath + "'";
  return test_support::RunShellCommand(command, errPath);
}

TEST(ProtocolTwoCliTest, FetchWithThePinOnStandardInputRendersTheCertificate) {
  test_support::UdpKeyBridge bridge(simkey::ProtocolTwoOnlyProfile());
  ASSERT_NE(bridge.port(), 0);
  attestation::testing::TempDir dir;
  const ProgramRun run = FetchOverUdp(bridge.port(), dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;

  const nlohmann::json output = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_FALSE(output.is_discarded()) << run.out;
  // The confirmation (answered by --yes) and nothing else: no PIN error, no warning.
  ASSERT_EQ(output["messages"].size(), 1u) << output["messages"].dump();
  EXPECT_EQ(output["messages"][0]["kind"], "question");
  // The survey saw the key list protocol two alone.
  EXPECT_EQ(output["info"]["pinUvAuthProtocols"], nlohmann::json::array({2}));
  bool verified = false;
  for (const auto& row : output["lists"]["1002"]) {
    if (row[0] == "Verify Result") verified = row[1] == "YES";
  }
  EXPECT_TRUE(verified) << output["lists"]["1002"].dump();
  EXPECT_EQ(run.err.find("fingerprint on the key"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tolvane::app
