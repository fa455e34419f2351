#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "model/key_report.h"
#include "model/metadata_values.h"
#include "model/ports.h"
#include "model/report_list.h"

namespace tolvane::model {

// What the main window owns and the logic reads and writes: the four lists, the surveyed
// key's AAGUID, the last certificate files and the last device event, plus the ports through
// which the logic reaches the user, the desktop and the clock.
struct WindowState {
  WindowState(Prompts& prompts, Shell& shell, Clock& clock);

  ReportList hardwareList;  // 1001, "Hardware info"
  ReportList fido2List;     // 1002, "FIDO2 Certification"
  ReportList u2fList;       // 1004, "U2F Certification"
  ReportList keyInfoList;   // 1003, "Security Key info"

  // Derived from the last survey's getInfo answer, for the fetches queued after it.
  std::string HardwareAaguid;  // 32 upper-case hex digits, or empty
  // Set when the key reports the option clientPin as true; cleared by every survey. Written on
  // the worker thread, read by fetches queued after the survey.
  std::atomic<bool> ClientPinSet{false};
  std::string Fido2CertFilePath;
  std::string U2fCertFilePath;
  uint32_t LastDeviceEvent = 0;
  // What the last survey and the fetches since found; the lists are rendered from it. Written by
  // the jobs on the worker thread, read by the window between jobs.
  KeyReport report;
  // FIDO metadata: the loaded BLOB (none: no metadata rows), and why the run has none although
  // some was asked for or kept ("the metadata is refused: ..."); empty when it has some, or none
  // was there to use.
  std::shared_ptr<const MetadataBlob> metadata;
  std::string metadataNotUsed;

  Prompts& prompts;
  Shell& shell;
  Clock& clock;

  // The list with a control id, or nullptr.
  ReportList* ListById(int id);
};

}  // namespace tolvane::model
