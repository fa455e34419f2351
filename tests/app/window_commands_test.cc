// The window's menu commands as the program implements them, on the simulated key: the
// diagnostics bundle in a new folder, and a recording started and finished on a live session.

#include "window_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "metadata/blob_writer.h"
#include "metadata/mds_store.h"
#include "simkey/attestation_ca.h"
#include "simkey/demo_profile.h"
#include "simkey/simulated_key.h"
#include "support/free_udp_port.h"
#include "transport/udp_port.h"

namespace tolvane::app {
namespace {

namespace fs = std::filesystem;

class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/tolvane-window-commands-XXXXXX";
    path_ = ::mkdtemp(name) ? name : "";
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Options DemoWindowOptions() {
  Options options;
  options.command = Command::kWindow;
  options.demo = true;
  return options;
}

TEST(WindowCommandsTest, DiagnosticsGoIntoANewFolderEachTime) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  ui::qt::WindowCommands commands;
  BindWindowCommands(DemoWindowOptions(), nullptr, nullptr, &commands);
  ASSERT_TRUE(commands.saveDiagnostics);

  std::string written;
  std::string error;
  ASSERT_TRUE(commands.saveDiagnostics(scratch.path(), &written, &error)) << error;
  std::vector<fs::path> bundles;
  for (const auto& entry : fs::directory_iterator(scratch.path())) bundles.push_back(entry.path());
  ASSERT_EQ(bundles.size(), 1u);
  EXPECT_TRUE(bundles[0].filename().string().starts_with("tolvane-diagnostics-"));
  EXPECT_NE(written.find(bundles[0].string()), std::string::npos) << written;
  for (const char* name : {"report.json", "devices.json", "recording.jsonl", "environment.txt"}) {
    struct stat info {};
    const std::string file = (bundles[0] / name).string();
    ASSERT_EQ(::stat(file.c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    EXPECT_GT(info.st_size, 0) << name;
  }
  EXPECT_NE(ReadFile((bundles[0] / "report.json").string()).find("Tolvane Demo Key"),
            std::string::npos);

  // Within the same second the folder's name is taken: refused, the first bundle untouched.
  const std::string first = ReadFile((bundles[0] / "report.json").string());
  if (commands.saveDiagnostics(scratch.path(), &written, &error)) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.path())) ++count;
    EXPECT_EQ(count, 2u) << "a second bundle gets a folder of its own";
  } else {
    EXPECT_NE(error.find("File exists"), std::string::npos) << error;
  }
  EXPECT_EQ(ReadFile((bundles[0] / "report.json").string()), first);

  EXPECT_FALSE(commands.saveDiagnostics(scratch.path() + "/missing", &written, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// The window holds the UDP address bound; the bundle surveys through the window's port instead
// of failing to bind a second one. Nothing answers there, so the bundle says so in its report.
TEST(WindowCommandsTest, DiagnosticsOverUdpUseTheWindowsPort) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  Options options;
  options.command = Command::kWindow;
  options.udpHost = "127.0.0.1";
  options.udpPort = test_support::FreeUdpPort();
  options.udpListenPort = test_support::FreeUdpPort();
  std::string error;
  std::shared_ptr<transport::HidPort> windowPort =
      transport::UdpPort::Create(*options.udpHost, options.udpPort, options.udpListenPort, &error);
  ASSERT_NE(windowPort, nullptr) << error;
  ui::qt::WindowCommands commands;
  BindWindowCommands(options, nullptr, windowPort, &commands);
  std::string written;
  ASSERT_TRUE(commands.saveDiagnostics(scratch.path(), &written, &error)) << error;
  EXPECT_NE(written.find("tolvane-diagnostics-"), std::string::npos) << written;
}

TEST(WindowCommandsTest, RecordingWrapsTheSessionAndRestoresItsPort) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  transport::HidDeviceList session;
  InstalledPort installed;
  std::string error;
  ASSERT_TRUE(InstallPort(DemoWindowOptions(), session, &error, &installed)) << error;
  auto recorder = std::make_shared<SessionRecorder>(session, installed, "");
  ui::qt::WindowCommands commands;
  BindWindowCommands(DemoWindowOptions(), recorder, installed.plain, &commands);
  EXPECT_TRUE(commands.recordingPath.empty());

  const std::string path = scratch.path() + "/session.jsonl";
  ASSERT_TRUE(commands.startRecording(path, &error)) << error;
  EXPECT_NE(session.port(), installed.plain.get());
  // A second start while one runs, and a start into an existing file, are refused.
  EXPECT_FALSE(commands.startRecording(scratch.path() + "/other.jsonl", &error));
  session.SetTransportReady(true);
  transport::EnumerateDevices(session);
  EXPECT_FALSE(session.interfaces().empty());

  std::string where;
  ASSERT_TRUE(commands.finishRecording(&where, &error)) << error;
  EXPECT_EQ(where, path);
  EXPECT_EQ(session.port(), installed.plain.get());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(ReadFile(path).find('\n'), std::string::npos) << "no header line";

  EXPECT_FALSE(commands.finishRecording(&where, &error)) << "nothing runs any more";
  EXPECT_FALSE(commands.startRecording(path, &error)) << "the file exists now";
  EXPECT_EQ(session.port(), installed.plain.get());
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The demo key's metadata BLOB, signed by a root made for the test, and both as files in
// `dir`: `root` (DER) and `good` (the BLOB).
struct DemoMetadataFiles {
  std::optional<metadata::DemoMetadata> demo;
  std::string root;
  std::string good;
};

DemoMetadataFiles WriteDemoMetadataFiles(const std::string& dir) {
  DemoMetadataFiles files;
  const auto chain = simkey::GetAttestationChain(simkey::kDemoAaguid);
  if (chain == nullptr) return files;
  files.demo = metadata::MakeDemoMetadata(simkey::kDemoAaguid, chain->certificateDer,
                                          chain->rootDer, 0x050207);
  if (!files.demo.has_value()) return files;
  files.root = dir + "/root.der";
  WriteFile(files.root, std::string_view(reinterpret_cast<const char*>(files.demo->rootDer.data()),
                                         files.demo->rootDer.size()));
  files.good = dir + "/good.jwt";
  WriteFile(files.good, files.demo->blob);
  return files;
}

TEST(WindowCommandsTest, MetadataFileIsVerifiedAndKeptLikeMdsFile) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const DemoMetadataFiles files = WriteDemoMetadataFiles(scratch.path());
  ASSERT_TRUE(files.demo.has_value());
  const std::string& root = files.root;
  const std::string& good = files.good;
  // One character of the signed part changed: the signature no longer holds.
  std::string tampered = files.demo->blob;
  tampered[tampered.find('.') + 5] ^= 1;
  const std::string bad = scratch.path() + "/bad.jwt";
  WriteFile(bad, tampered);

  // The loader keeps the BLOB in the cache: this test's, never the user's.
  ASSERT_EQ(::setenv("XDG_CACHE_HOME", (scratch.path() + "/cache").c_str(), 1), 0);
  Options options = DemoWindowOptions();
  options.mdsRoot = root;
  ui::qt::WindowCommands commands;
  BindWindowCommands(options, nullptr, nullptr, &commands);
  std::shared_ptr<const model::MetadataBlob> blob;
  std::vector<std::string> warnings;
  std::string error;
  EXPECT_FALSE(commands.loadMetadata(bad, &blob, &warnings, &error));
  EXPECT_EQ(blob, nullptr);
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
  EXPECT_FALSE(commands.loadMetadata(scratch.path() + "/none.jwt", &blob, &warnings, &error));
  EXPECT_EQ(blob, nullptr);

  ASSERT_TRUE(commands.loadMetadata(good, &blob, &warnings, &error)) << error;
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->entries.size(), 1u);
  // Kept as the default for the next start, as mds import keeps it.
  const std::string cache = metadata::CachePath();
  ASSERT_FALSE(cache.empty());
  EXPECT_EQ(ReadFile(cache), files.demo->blob);
}

// --mds FILE is for one run: the window's start loader uses it, keeps nothing, and a refused
// or missing one is said, not fatal.
TEST(WindowCommandsTest, StartMetadataOfMdsFileIsForThisRunOnly) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const DemoMetadataFiles files = WriteDemoMetadataFiles(scratch.path());
  ASSERT_TRUE(files.demo.has_value());
  const std::string& root = files.root;
  const std::string& good = files.good;
  ASSERT_EQ(::setenv("XDG_CACHE_HOME", (scratch.path() + "/cache").c_str(), 1), 0);

  struct StartCase {
    std::string file;
    std::string mdsAt;
    bool used;
    const char* notUsed;  // a part of the reason
  };
  const std::vector<StartCase> cases = {
      {good, "", true, ""},
      {scratch.path() + "/none.jwt", "", false, "the metadata is unreadable: cannot open"},
      {good, "2060-01-01", false, "the metadata is refused: its signing certificate expired"},
  };
  for (const StartCase& c : cases) {
    Options options = DemoWindowOptions();
    options.mdsRoot = root;
    options.mdsFile = c.file;
    options.mdsAt = c.mdsAt;
    ui::qt::WindowCommands commands;
    BindWindowCommands(options, nullptr, nullptr, &commands);
    ASSERT_TRUE(commands.loadStartMetadata) << c.file;
    std::shared_ptr<const model::MetadataBlob> blob;
    std::string notUsed;
    std::vector<std::string> warnings;
    commands.loadStartMetadata(&blob, &notUsed, &warnings);
    EXPECT_EQ(blob != nullptr, c.used) << c.file;
    EXPECT_NE(notUsed.find(c.notUsed), std::string::npos) << notUsed;
    EXPECT_EQ(warnings.empty(), c.used) << c.file;
    EXPECT_TRUE(ReadFile(metadata::CachePath()).empty()) << "nothing is kept";
  }
}

}  // namespace
}  // namespace tolvane::app
