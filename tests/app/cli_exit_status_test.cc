// The real program against a key that never answers: a loopback UDP port with nothing behind it.
// The port's identity rows are printed all the same, so only the exit status and the warning
// tell the user that nothing was surveyed.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "attestation/temp_dir.h"
#include "support/free_udp_port.h"
#include "support/program_run.h"

namespace tolvane::app {
namespace {

constexpr int kExitKeyFailed = 3;

using test_support::ProgramRun;

ProgramRun RunAgainstNothing(const std::string& arguments, const std::string& dir) {
  const std::string errPath = dir + "/stderr.txt";
  const std::string command = std::string("'") + TOLVANE_BINARY + "' " + arguments +
                              " --udp 127.0.0.1:" + std::to_string(test_support::FreeUdpPort()) +
                              " --udp-listen " + std::to_string(test_support::FreeUdpPort()) +
                              " </dev/null 2>'" + errPath + "'";
  return test_support::RunShellCommand(command, errPath);
}

struct Case {
  const char* name;
  const char* arguments;
  const char* outContains;  // the identity rows were written, in either format
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class CliExitStatusTest : public ::testing::TestWithParam<Case> {};

TEST_P(CliExitStatusTest, KeyThatDidNotAnswerExitsWithThreeAndSaysSo) {
  const Case& c = GetParam();
  attestation::testing::TempDir dir;
  const ProgramRun run = RunAgainstNothing(c.arguments, dir.path());
  EXPECT_EQ(run.exitCode, kExitKeyFailed) << run.err;
  EXPECT_EQ(run.err, "tolvane: warning: The key did not answer.\n");
  EXPECT_NE(run.out.find(c.outContains), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliExitStatusTest,
    ::testing::Values(
        Case{"Report", "report", "Device name"},
        Case{"ReportJson", "report --json",
             "\"messages\": [{\"kind\": \"warning\", \"text\": \"The key did not answer.\"}]"},
        // The fetch is not tried on a key that did not answer the survey.
        Case{"Fetch", "fetch u2f --yes", "Device name"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace tolvane::app
