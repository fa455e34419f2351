// A PIN-protected FIDO2 fetch on the demo key with tracing on, run as the real program: neither
// the PIN nor its hash may appear in anything it prints, and no long hexadecimal run may appear
// that the report lists do not show themselves. Tracing is read once per process, hence the
// subprocess.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mbedtls/md.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "attestation/temp_dir.h"
#include "base/text.h"
#include "metadata/base64url.h"

extern char** environ;

namespace tolvane::hostile {
namespace {

constexpr char kPin[] = "123456";

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `args` with `input` on stdin and the environment plus `extraEnv`; stdout and stderr go to
// files in `dir`, so neither pipe can fill up and block the child.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::string>& extraEnv, const std::string& dir) {
  ProgramRun run;
  const std::string outPath = dir + "/stdout.txt";
  const std::string errPath = dir + "/stderr.txt";
  int stdinPipe[2];
  if (pipe(stdinPipe) != 0) return run;

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool overridden = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const auto& x) {
      return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    });
    if (!overridden) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(126);
    dup2(stdinPipe[0], STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(stdinPipe[0]);
    close(stdinPipe[1]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(stdinPipe[0]);
  // A child that never reads its input must not take the test down with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  if (child > 0) {
    const ssize_t written = write(stdinPipe[1], input.data(), input.size());
    (void)written;
  }
  close(stdinPipe[1]);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
  }
  const auto out = attestation::testing::ReadFile(outPath);
  const auto err = attestation::testing::ReadFile(errPath);
  run.out.assign(out.begin(), out.end());
  run.err.assign(err.begin(), err.end());
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return run;
}

// The string literals inside the "lists" member of the JSON report, and the report with those
// literals blanked out.
struct SplitReport {
  std::vector<std::string> cells;
  std::string rest;
};

SplitReport SplitListCells(const std::string& json) {
  SplitReport split;
  split.rest = json;
  int depth = 0;
  int listsDepth = -1;  // depth inside the "lists" value; -1 outside it
  std::string lastString;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      const size_t start = i;
      std::string value;
      for (++i; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) ++i;
        value.push_back(json[i]);
      }
      if (listsDepth >= 0 && depth > listsDepth) {
        split.cells.push_back(value);
        std::fill(split.rest.begin() + static_cast<std::ptrdiff_t>(start),
                  split.rest.begin() + static_cast<std::ptrdiff_t>(std::min(i + 1, json.size())),
                  ' ');
      }
      lastString = value;
    } else if (c == '{' || c == '[') {
      if (depth == 1 && lastString == "lists") listsDepth = depth;
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
      if (depth <= listsDepth) listsDepth = -1;
    } else if (c == ',') {
      lastString.clear();
    }
  }
  return split;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Runs of at least 32 hexadecimal digits, either contiguous or as "XX XX ..." byte texts, with
// the blanks taken out and upper-cased.
std::vector<std::string> LongHexRuns(const std::string& text) {
  std::vector<std::string> runs;
  std::string run;
  auto flush = [&] {
    if (run.size() >= 32) runs.push_back(Upper(run));
    run.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const bool hex = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    // A blank continues a spaced run only between two whole bytes.
    const bool spacedGap = text[i] == ' ' && run.size() % 2 == 0 && !run.empty() &&
                           i + 2 < text.size() &&
                           std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
                           std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0;
    if (hex) {
      run.push_back(text[i]);
    } else if (!spacedGap) {
      flush();
    }
  }
  flush();
  return runs;
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return Upper(out);
}

std::array<uint8_t, 32> Sha256(const std::string& text) {
  std::array<uint8_t, 32> digest{};
  mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_SHA256),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

TEST(TraceSecretsTest, APinFetchWithTracingPrintsNeitherThePinNorItsHash) {
  attestation::testing::TempDir dir;  // the certificate files, and the captured output
  const ProgramRun run =
      RunProgram({TOLVANE_BINARY, "fetch", "fido2", "--demo", "--yes", "--pin-stdin", "--json"},
                 std::string(kPin) + "\n", {"TOLVANE_TRACE=1", "TMPDIR=" + dir.path()}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The PIN was used: the trace says the token came, and the certificate verified.
  ASSERT_NE(run.err.find("GetPinToken: token received"), std::string::npos) << run.err;
  ASSERT_NE(run.out.find("\"Verify Result\", \"YES\""), std::string::npos) << run.out;

  const std::string all = run.out + run.err;
  EXPECT_EQ(all.find(kPin), std::string::npos);

  // The PIN hash, and its first half (the part that goes encrypted to the key), in every form.
  const std::array<uint8_t, 32> hash = Sha256(kPin);
  const std::span<const uint8_t> half(hash.data(), 16);
  std::vector<std::string> forms;
  for (std::span<const uint8_t> bytes : {std::span<const uint8_t>(hash), half}) {
    const std::string hex = base::HexUpper(bytes);
    std::string lower = hex;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string spaced = base::HexUpperSpaced(bytes);
    spaced.pop_back();
    forms.insert(forms.end(), {hex, lower, spaced, std::string(bytes.begin(), bytes.end())});
  }
  for (const std::string& form : forms) {
    EXPECT_EQ(all.find(form), std::string::npos) << "the PIN hash appears in the output";
  }

  // Long hexadecimal runs only where the lists show them: the trace and anything printed besides
  // the lists carry none of their own.
  const SplitReport report = SplitListCells(run.out);
  ASSERT_FALSE(report.cells.empty());
  std::vector<std::string> shown;
  for (const std::string& cell : report.cells) shown.push_back(WithoutBlanks(cell));
  // The typed members add each certificate's SHA-256 fingerprint, which is derived from its
  // "Base64 encode" cell and so shows nothing the lists do not.
  for (size_t i = 0; i + 1 < report.cells.size(); ++i) {
    if (report.cells[i] != "Base64 encode") continue;
    const std::vector<uint8_t> der =
        metadata::Base64StandardDecode(report.cells[i + 1]).value_or(std::vector<uint8_t>{});
    shown.push_back(base::HexUpper(Sha256(std::string(der.begin(), der.end()))));
  }
  for (const std::string& text : {report.rest, run.err}) {
    for (const std::string& hexRun : LongHexRuns(text)) {
      const bool listed = std::any_of(shown.begin(), shown.end(), [&](const std::string& cell) {
        return cell.find(hexRun) != std::string::npos;
      });
      EXPECT_TRUE(listed) << "a hexadecimal run the lists do not show: " << hexRun;
    }
  }
}

// The run check above finds what it looks for.
TEST(TraceSecretsTest, LongHexRunsAreFoundContiguousAndSpaced) {
  const std::string contiguous(40, 'a');
  const std::string spaced = "01 23 45 67 89 AB CD EF 01 23 45 67 89 AB CD EF 00";
  EXPECT_EQ(LongHexRuns("x " + contiguous + " y"), std::vector<std::string>{std::string(40, 'A')});
  EXPECT_EQ(LongHexRuns("key: " + spaced + " end"),
            std::vector<std::string>{"0123456789ABCDEF0123456789ABCDEF00"});
  EXPECT_TRUE(LongHexRuns(std::string(31, 'f') + " g").empty());
  const SplitReport report =
      SplitListCells(R"({"lists": {"1001": [["A", "B C"]]}, "messages": ["M"], "files": []})");
  EXPECT_EQ(report.cells, (std::vector<std::string>{"1001", "A", "B C"}));
  EXPECT_NE(report.rest.find("\"M\""), std::string::npos);
  EXPECT_EQ(report.rest.find("\"A\""), std::string::npos);
}

}  // namespace
}  // namespace tolvane::hostile
