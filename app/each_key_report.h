#pragma once

#include "command_line.h"
#include "transport/hid_device_list.h"

namespace tolvane::app {

// report --each-key: every key `session` enumerates is surveyed at once, each on a thread and a
// session of its own, so a key that is slow, silent or pulled out holds no other back. The
// reports come out in enumeration order (the numbers of `tolvane devices`): text, a header line
// per key then its lists; --json, an array of reports; --json-lines, one report per line. The
// status is the highest of the keys' own (0 surveyed, 3 did not answer or removed), which is the
// most severe: the codes grow with how far a run fell short. No key at all is status 1.
int RunEachKey(transport::HidDeviceList& session, const Options& options);

}  // namespace tolvane::app
