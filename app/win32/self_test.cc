/*
 * Runs scripted checks against the live main window from a thread of its own. Start launches Run,
 * which records the window handle and its GUI thread, calls each step in a fixed order, then posts
 * WM_CLOSE so the message loop ends and Join can collect the failure count. The steps act through
 * the same WM_NOTIFY, WM_COMMAND, WM_SYSCOMMAND and WM_DEVICECHANGE messages a user or the system
 * would send. Drive answers the boxes a job raises until the window reports Idle. Later steps rely
 * on state left by earlier ones, such as the surveyed lists and their tips rows, and every outcome
 * goes through Check, which counts it and prints a line.
 */
#include "self_test.h"

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/wide_text.h"
#include "command_line.h"
#include "model/report_tabs.h"
#include "port_selection.h"
#include "report/list_copy.h"
#include "report/report_output.h"
#include "transport/hid_device_list.h"
#include "ui/win32/win32_api.h"
#include "ui/win32/win32_messages.h"
#include "ui/win32/window_screenshot.h"
#include "window_probe.h"

namespace tolvane::app {
namespace {

namespace win = ui::win32;

// Long enough for the demo key's touch delays and a slow wine start; a wait that runs out is a
// failed check, never a hang.
constexpr auto kTimeout = std::chrono::seconds(30);

// The ports of a survey nobody watches: the reference report answers no questions.
class SilentPrompts : public model::Prompts {
 public:
  void ShowError(const std::string&) override {}
  void ShowWarning(const std::string&) override {}
  // Every question is answered Cancel and every PIN request refused, so the reference survey never
  // waits on a person.
  bool AskOkCancel(const std::string&) override { return false; }
  // The buffer is wiped before refusing, so a caller that looks at it after the false return finds
  // nothing in it.
  bool AskPin(base::SecureBuffer* pin) override {
    if (pin != nullptr) pin->Wipe();
    return false;
  }
};

// A shell that opens nothing and reports failure, for the reference logic in
// CheckListsAgainstReport.
class NoShell : public model::Shell {
 public:
  bool Open(const std::string&) override { return false; }
};

// Polls `done` every 10 ms on the calling thread until it holds or kTimeout has passed since the
// call. The predicate runs at least once, so a condition that already holds returns true at once.
// A wait that runs out returns false. Nested waits each get their own full timeout.
template <typename Predicate>
bool WaitUntil(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(10);
  }
  return true;
}

// Joins the texts of the boxes a Drive answered, for check details. For example, {"Fetch?",
// "Done"} gives "[Fetch?] [Done] " with a trailing space, and an empty list gives an empty string.
std::string BoxesText(const std::vector<std::string>& boxes) {
  std::string text;
  for (const std::string& box : boxes) text += "[" + box + "] ";
  return text;
}

}  // namespace

// Only stores its arguments. The window handle and its thread are read later in Run, on the test
// thread, so the window should already exist when Start is called.
WindowSelfTest::WindowSelfTest(ui::win32::MainWindow& window, ui::WindowLogic& logic,
                               std::string demoPin, std::wstring screenshotDir,
                               std::function<void(const std::string&)> print)
    : window_(window),
      logic_(logic),
      demoPin_(std::move(demoPin)),
      screenshotDir_(std::move(screenshotDir)),
      print_(std::move(print)) {}

// Joins a test that is still running, so the thread never outlives the object it uses. A joinable
// std::thread destroyed without a join would terminate the program.
WindowSelfTest::~WindowSelfTest() {
  if (thread_.joinable()) thread_.join();
}

// Runs the checks on a new thread while the caller goes on pumping messages on the GUI thread.
// Every check depends on that, because each one waits for the window's answers.
void WindowSelfTest::Start() {
  thread_ = std::thread([this] { Run(); });
}

// Blocks until Run has finished, which happens after it posted WM_CLOSE. failed_ is read only
// after the join, so the count is complete; 0 means every check passed.
int WindowSelfTest::Join() {
  if (thread_.joinable()) thread_.join();
  return failed_;
}

// main_ and guiThread_ must be set before any step, since SelectTab, Drive and the dialog lookups
// use them. The close is posted rather than sent, so the window shuts down on its own thread while
// this one returns for Join.
void WindowSelfTest::Run() {
  main_ = window_.hwnd();
  guiThread_ = GetWindowThreadProcessId(main_, nullptr);
  CheckFirstSurvey();
  CheckTabs();
  CheckKeyMenu();
  CheckListsAgainstReport();
  CheckFetches();
  ShootTabs();
  CheckCancel();
  CheckCopy();
  CheckSaveReport();
  CheckAbout();
  CheckDeviceEvents();
  print_(std::to_string(passed_) + " passed, " + std::to_string(failed_) + " failed");
  PostMessageW(main_, WM_CLOSE, 0, 0);
}

// Prints "ok    name" or "FAIL  name: detail", leaving out the colon part when detail is empty,
// and bumps the matching counter. Returning `ok` lets a caller skip follow-up steps, as CheckAbout
// and CheckSaveReport do.
bool WindowSelfTest::Check(const std::string& name, bool ok, const std::string& detail) {
  if (ok) {
    ++passed_;
    print_("ok    " + name);
  } else {
    ++failed_;
    print_("FAIL  " + name + (detail.empty() ? "" : ": " + detail));
  }
  return ok;
}

// Drive stops on this. It covers a job that is running or queued, and also a device event still
// waiting for its survey, which CheckDeviceEvents relies on to wait out the timer.
bool WindowSelfTest::Idle() const {
  return !window_.Busy() && window_.DeviceSurveysWaiting() == 0;
}

// Setting the selection by message raises no TCN_SELCHANGE. So the notification a click would
// produce is built here and sent to the main window, which then shows the matching list. Both
// sends are synchronous, so the header on the stack stays valid and the switch is done by the time
// this returns.
void WindowSelfTest::SelectTab(int index) {
  SendMessageW(window_.tabs(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  // The notification the tab control sends its parent when the user picks a tab.
  NMHDR header{window_.tabs(), static_cast<UINT_PTR>(win::kTabControlId),
               static_cast<UINT>(TCN_SELCHANGE)};
  SendMessageW(main_, WM_NOTIFY, win::kTabControlId, reinterpret_cast<LPARAM>(&header));
}

// Sends the NM_DBLCLK that a double-click on `row` would send to the main window. SendMessageW
// returns only after the window has handled it, and a row of -1 is passed on unchanged.
void WindowSelfTest::DoubleClick(int listId, int row) {
  NMITEMACTIVATE activate{};
  activate.hdr = {window_.ListView(listId), static_cast<UINT_PTR>(listId),
                  static_cast<UINT>(NM_DBLCLK)};
  activate.iItem = row;
  SendMessageW(main_, WM_NOTIFY, static_cast<WPARAM>(listId), reinterpret_cast<LPARAM>(&activate));
}

// Reads the logic's own rows, not the list view, and returns the first row whose first cell equals
// model::kTipsItem. For example, tips in row 0 give 0; no match gives -1.
int WindowSelfTest::TipsRow(int listId) {
  const Rows rows = logic_.state().ListById(listId)->Snapshot();
  for (size_t row = 0; row < rows.size(); ++row) {
    if (CellOf(rows, row, 0) == model::kTipsItem) return static_cast<int>(row);
  }
  return -1;
}

// Without a folder this records nothing, not even a check. Otherwise the window is brought forward
// and fully repainted, and a WM_NULL round trip waits up to 2 s for the GUI thread to work through
// its queue. The saved bitmap then counts as one check, with SaveWindowBmp's reason as its detail.
void WindowSelfTest::Screenshot(HWND window, const std::wstring& name) {
  if (screenshotDir_.empty()) return;
  // Drawn completely and on top before its pixels are read.
  SetForegroundWindow(window);
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
  // The X server of wine's display driver shows the drawing a moment later.
  Sleep(200);
  std::string why;
  // For example, folder C:\shots and name windows-pin give C:\shots\windows-pin.bmp.
  const std::wstring path = screenshotDir_ + L"\\" + name + L".bmp";
  Check("screenshot " + base::WideToUtf8(name), win::SaveWindowBmp(window, path, &why), why);
}

// Runs one WaitUntil loop. Each pass first asks `stop`, then answers every visible dialog of the
// GUI thread, then asks Idle. finished is false only when that outer wait ran out; a true `stop`
// also counts as finished.
WindowSelfTest::Driven WindowSelfTest::Drive(const std::function<bool()>& stop) {
  Driven driven;
  driven.finished = WaitUntil([&] {
    if (stop && stop()) return true;
    // The dialog list is taken anew on every pass, so a box that opens after the previous one
    // closed is found on the next pass.
    for (HWND dialog : OpenDialogs(guiThread_)) {
      // The PIN dialog is told apart from message boxes only by its kPinEditId child. A repeated
      // PIN dialog overwrites the same screenshot file.
      if (HWND edit = GetDlgItem(dialog, win::kPinEditId)) {
        driven.pinAsked = true;
        Screenshot(dialog, L"windows-pin");
        const std::wstring pin = base::Utf8ToWide(demoPin_);
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pin.c_str()));
        Press(dialog, IDOK);
      } else {
        driven.boxes.push_back(StaticTexts(dialog));
        Press(dialog, IDOK);
      }
      // Give the box time to close before it is looked for again.
      WaitUntil([&] { return !IsWindowVisible(dialog); });
    }
    return Idle();
  });
  return driven;
}

// The first survey, queued at start.
void WindowSelfTest::CheckFirstSurvey() {
  // Waits for the start-up survey to have begun before calling Drive. Drive ends as soon as the
  // window is idle, so it could otherwise succeed before the survey started.
  Check("first survey finishes",
        WaitUntil([&] { return window_.SurveysStarted() >= 1; }) && Drive(nullptr).finished);
}

// Four tabs, one list shown at a time.
void WindowSelfTest::CheckTabs() {
  Check("four tabs", SendMessageW(window_.tabs(), TCM_GETITEMCOUNT, 0, 0) == 4);
  // Every list is tested for visibility under every tab. A tab that leaves a second list showing
  // fails, with the ids of all visible lists as detail.
  for (size_t tab = 0; tab < model::kReportTabs.size(); ++tab) {
    SelectTab(static_cast<int>(tab));
    std::string shown;
    int visible = 0;
    for (const model::ReportTab& each : model::kReportTabs) {
      if (IsWindowVisible(window_.ListView(each.listId))) {
        ++visible;
        shown += std::to_string(each.listId) + " ";
      }
    }
    Check(std::string("tab \"") + model::kReportTabs[tab].caption + "\" shows list " +
              std::to_string(model::kReportTabs[tab].listId) + " alone",
          visible == 1 && IsWindowVisible(window_.ListView(model::kReportTabs[tab].listId)),
          "visible: " + shown);
  }
  SelectTab(0);
}

// The Key menu's section of present keys: the one demo key, checked, after Refresh, the two
// fetches and a separator.
void WindowSelfTest::CheckKeyMenu() {
  // The Key menu is taken as the third top-level menu by position. When it is missing, each query
  // is skipped and the zero values fail the check with a readable detail.
  const HMENU keyMenu = GetSubMenu(GetMenu(main_), 2);
  std::vector<wchar_t> text(256, L'\0');
  const int length = keyMenu == nullptr
                         ? 0
                         : GetMenuStringW(keyMenu, win::kKeyChoiceFirstCommand, text.data(),
                                          static_cast<int>(text.size()), MF_BYCOMMAND);
  // A non-positive length from GetMenuStringW gives an empty item text.
  const std::string item = base::WideToUtf8(std::wstring(text.data(), length > 0 ? length : 0));
  const UINT state =
      keyMenu == nullptr ? 0 : GetMenuState(keyMenu, win::kKeyChoiceFirstCommand, MF_BYCOMMAND);
  const int items = keyMenu == nullptr ? 0 : GetMenuItemCount(keyMenu);
  // 0xFFFFFFFF is GetMenuState's answer for a command not in the menu. That value is ruled out
  // before MF_CHECKED is tested, because it would have that bit set too.
  Check("Key menu lists the demo key, checked",
        items == 6 && item == "&1 Tolvane Demo Key \u2014 sim:0" && state != 0xFFFFFFFF &&
            (state & MF_CHECKED) != 0,
        "items " + std::to_string(items) + ", \"" + item + "\"");
}

// The lists as the logic holds them and as a fresh survey of the demo key reports them.
void WindowSelfTest::CheckListsAgainstReport() {
  // Builds a separate demo session and WindowLogic with silent ports and surveys through it, with
  // no window involved. When the port cannot be installed, the survey is skipped and the error
  // becomes the failed check's detail.
  Options reportOptions;
  reportOptions.command = Command::kReport;
  reportOptions.demo = true;
  transport::HidDeviceList referenceSession;
  SilentPrompts silent;
  NoShell noShell;
  model::SystemClock clock;
  std::string error;
  const bool referenceReady = InstallPort(reportOptions, referenceSession, &error);
  ui::WindowLogic reference(referenceSession, silent, noShell, clock);
  if (Check("reference demo survey", referenceReady, error)) {
    reference.GetDeviceState("", "");
  }
  // Each list is compared twice. The first comparison shows that the view matches its own logic;
  // the second shows that the logic matches a fresh survey. FirstDifference's text is the detail.
  for (const model::ReportTab& tab : model::kReportTabs) {
    const Rows shown = ListViewRows(window_.ListView(tab.listId));
    const Rows held = logic_.state().ListById(tab.listId)->Snapshot();
    const Rows reported = reference.state().ListById(tab.listId)->Snapshot();
    const std::string id = std::to_string(tab.listId);
    Check("list " + id + " shows the logic's rows", FirstDifference(shown, held).empty(),
          FirstDifference(shown, held));
    Check("list " + id + " shows the rows of the demo report",
          FirstDifference(shown, reported).empty(), FirstDifference(shown, reported));
  }
  // CellOf gives empty text for missing rows, so a short or empty list fails the check instead of
  // indexing out of range.
  const Rows hardware = ListViewRows(window_.ListView(model::kHardwareListId));
  Check("hardware list starts with Device name, VID, PID",
        CellOf(hardware, 0, 0) == "Device name" && CellOf(hardware, 1, 0) == "VID" &&
            CellOf(hardware, 1, 1) == "1915" && CellOf(hardware, 2, 0) == "PID" &&
            CellOf(hardware, 2, 1) == "521F",
        CellOf(hardware, 0, 0) + ", " + CellOf(hardware, 1, 0) + " " + CellOf(hardware, 1, 1));
  const Rows fido2Tips = ListViewRows(window_.ListView(model::kFido2ListId));
  Check("FIDO2 list starts with its tips",
        CellOf(fido2Tips, 0, 0) == model::kTipsItem && CellOf(fido2Tips, 0, 1) == model::kTipsText);
}

// The FIDO2 fetch: a double-click on the tips row, the question, the PIN dialog, the touch; then
// the U2F fetch.
void WindowSelfTest::CheckFetches() {
  // The double-click on the FIDO2 tips row starts the fetch, and Drive answers its question and
  // the PIN dialog. Exactly one non-PIN box is expected, so any extra box fails the check with its
  // text in the detail.
  DoubleClick(model::kFido2ListId, TipsRow(model::kFido2ListId));
  Driven fido2 = Drive(nullptr);
  Check("FIDO2 fetch finishes", fido2.finished);
  Check("FIDO2 fetch asks first, then for the PIN", fido2.pinAsked && fido2.boxes.size() == 1,
        BoxesText(fido2.boxes));
  const Rows fido2Rows = ListViewRows(window_.ListView(model::kFido2ListId));
  Check("FIDO2 certificate rows in list 1002",
        !logic_.state().report.fido2.certificates.empty() && fido2Rows.size() > 2 &&
            FirstDifference(fido2Rows, logic_.state().fido2List.Snapshot()).empty(),
        std::to_string(fido2Rows.size()) + " rows");

  // The U2F fetch is driven the same way, with no expectation about a PIN. The boxes it raised
  // only go into the details.
  DoubleClick(model::kU2fListId, TipsRow(model::kU2fListId));
  Driven u2f = Drive(nullptr);
  Check("U2F fetch finishes", u2f.finished, BoxesText(u2f.boxes));
  const Rows u2fRows = ListViewRows(window_.ListView(model::kU2fListId));
  Check("U2F certificate rows in list 1004",
        !logic_.state().report.u2f.certificates.empty() &&
            FirstDifference(u2fRows, logic_.state().u2fList.Snapshot()).empty(),
        std::to_string(u2fRows.size()) + " rows " + BoxesText(u2f.boxes));
}

// shotNames is indexed by tab position, so it needs one name for each entry of model::kReportTabs,
// in the same order. UpdateWindow paints the newly shown list before the screenshot's own repaint.
void WindowSelfTest::ShootTabs() {
  const wchar_t* shotNames[] = {L"windows-hardware", L"windows-fido2", L"windows-u2f",
                                L"windows-keyinfo"};
  for (size_t tab = 0; tab < model::kReportTabs.size(); ++tab) {
    SelectTab(static_cast<int>(tab));
    UpdateWindow(main_);
    Screenshot(main_, shotNames[tab]);
  }
  SelectTab(0);
}

// Cancel while the key waits for a touch.
void WindowSelfTest::CheckCancel() {
  // Counting started surveys before posting Refresh lets the wait tell this survey from earlier
  // ones. The tips row must be back afterwards, because the double-click below needs it.
  const int beforeRefresh = window_.SurveysStarted();
  PostMessageW(main_, WM_COMMAND, win::kRefreshCommand, 0);
  Check("Refresh surveys again",
        WaitUntil([&] { return window_.SurveysStarted() > beforeRefresh; }) &&
            Drive(nullptr).finished && TipsRow(model::kFido2ListId) >= 0);
  DoubleClick(model::kFido2ListId, TipsRow(model::kFido2ListId));
  // `stop` ends Drive once Cancel is visible, which is after the question and PIN have been
  // answered. This leaves the fetch waiting for a touch. If Cancel never appears, the wait runs
  // out and the touch checks are skipped.
  Driven waiting = Drive([&] { return IsWindowVisible(window_.cancelButton()) != FALSE; });
  const bool touchShown = IsWindowVisible(window_.cancelButton()) != FALSE;
  Check("the touch wait shows Cancel", touchShown, BoxesText(waiting.boxes));
  if (touchShown) CheckCancelDuringTouch();
  SelectTab(0);
}

void WindowSelfTest::CheckCancelDuringTouch() {
  // rfind at position 0 only tests whether the status text begins with the phrase.
  Check("the status line asks for a touch",
        WindowText(window_.statusText()).rfind("Touch your security key", 0) == 0,
        WindowText(window_.statusText()));
  Screenshot(main_, L"windows-touch");
  DWORD_PTR answer = 0;
  // A WM_NULL answered within 2 s shows that the GUI thread still runs its message loop while the
  // fetch waits.
  Check("the window answers during the touch wait",
        SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer) != 0);
  SelectTab(1);
  Check("tabs switch during the touch wait",
        IsWindowVisible(window_.ListView(model::kFido2ListId)) != FALSE);
  // Posted with BN_CLICKED and the button's handle, like the notification a real click sends.
  PostMessageW(main_, WM_COMMAND, MAKEWPARAM(win::kCancelButtonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(window_.cancelButton()));
  Driven cancelled = Drive(nullptr);
  Check("Cancel ends the fetch", cancelled.finished, BoxesText(cancelled.boxes));
  Check("the status line says Cancelled.", WindowText(window_.statusText()) == "Cancelled.",
        WindowText(window_.statusText()));
  Check("Cancel is hidden again", IsWindowVisible(window_.cancelButton()) == FALSE);
  // A fresh survey after Cancel, with no boxes and the hardware list filled again, shows that the
  // key still answers.
  const int beforeAgain = window_.SurveysStarted();
  PostMessageW(main_, WM_COMMAND, win::kRefreshCommand, 0);
  WaitUntil([&] { return window_.SurveysStarted() > beforeAgain; });
  Driven after = Drive(nullptr);
  const Rows again = ListViewRows(window_.ListView(model::kHardwareListId));
  Check("the key answers a survey after Cancel",
        after.finished && after.boxes.empty() && CellOf(again, 0, 0) == "Device name",
        BoxesText(after.boxes));
}

// Copy: the selected rows, as the clipboard gets them.
void WindowSelfTest::CheckCopy() {
  SelectTab(0);
  const HWND list = window_.ListView(model::kHardwareListId);
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED;
  // Index -1 applies the state to every item. With state 0 under the LVIS_SELECTED mask, it clears
  // the selection; then rows 1 and 2, the VID and PID rows checked earlier, are selected.
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  state.state = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
  // Sent rather than posted, so the clipboard is filled when the call returns. The expected text
  // has one tab-separated row per line, each ending in CRLF.
  SendMessageW(main_, WM_COMMAND, win::kCopyCommand, 0);
  const std::string copied = base::WideToUtf8(ClipboardText());
  Check("Copy puts the selected rows on the clipboard", copied == "VID\t1915\r\nPID\t521F\r\n",
        copied);
}

// Save report: the file dialog's name field filled in and OK pressed, as text and as JSON.
void WindowSelfTest::CheckSaveReport() {
  // The expected bytes are formatted from the logic before the command is posted, and the file
  // name's extension picks which formatter they come from.
  for (const wchar_t* name : {L"tolvane-self-test-report.txt", L"tolvane-self-test-report.json"}) {
    const std::wstring path = TemporaryPath(name);
    // Deleting first keeps a leftover file from satisfying the wait for a non-empty file.
    DeleteFileW(path.c_str());
    const bool json = std::wstring_view(name).ends_with(L".json");
    const std::string expected = json ? report::FormatListsJson(logic_.state(), {}, nullptr)
                                      : report::FormatListsText(logic_.state());
    // Posted, because the command opens a modal file dialog, and a sent message would not return
    // until that dialog closed.
    PostMessageW(main_, WM_COMMAND, win::kSaveReportCommand, 0);
    HWND dialog = nullptr;
    WaitUntil([&] { return (dialog = DialogTitled(guiThread_, "Save report")) != nullptr; });
    const std::string what = json ? "Save report as JSON" : "Save report as text";
    if (!Check(what + ": the file dialog opens", dialog != nullptr)) continue;
    // The name field: a combo box in the Explorer-style dialog, an edit field in the old one.
    HWND field = GetDlgItem(dialog, 0x47C);
    if (field == nullptr) field = GetDlgItem(dialog, 0x480);
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    Press(dialog, IDOK);
    WaitUntil([&] { return !IsWindow(dialog); });
    // The file may appear only after the dialog is gone, so a non-empty file is waited for before
    // the bytes are compared.
    const bool written = WaitUntil([&] { return !FileBytes(path).empty(); });
    Check(what + ": the file holds the report", written && FileBytes(path) == expected,
          base::WideToUtf8(path));
    DeleteFileW(path.c_str());
  }
}

// About: from the system menu's item, and closed with OK.
void WindowSelfTest::CheckAbout() {
  // The zeroed buffer stays empty when the command is missing, which fails the check with an empty
  // detail.
  wchar_t item[64] = {};
  GetMenuStringW(GetSystemMenu(main_, FALSE), win::kAboutCommand, item,
                 static_cast<int>(std::size(item)), MF_BYCOMMAND);
  Check("system menu has \"&About Tolvane...\"", base::WideToUtf8(item) == "&About Tolvane...",
        base::WideToUtf8(item));
  // Posted for the same reason as the Save report command: the About box is modal.
  PostMessageW(main_, WM_SYSCOMMAND, win::kAboutCommand, 0);
  HWND about = nullptr;
  WaitUntil([&] { return (about = DialogTitled(guiThread_, "About Tolvane")) != nullptr; });
  if (Check("About opens", about != nullptr)) {
    const std::string texts = StaticTexts(about);
    Check("About names the version", texts.find("Tolvane, Version ") != std::string::npos, texts);
    Screenshot(about, L"windows-about");
    Press(about, IDOK);
    // Press posts its click, so closing is confirmed by waiting until the handle no longer names a
    // window.
    Check("About closes with OK", WaitUntil([&] { return !IsWindow(about); }));
  }
}

// A device arrival: one survey after the timer, however often the event repeats.
void WindowSelfTest::CheckDeviceEvents() {
  // The record lives in this local vector for the whole function, so it outlives every synchronous
  // send below that points into it.
  const std::vector<uint8_t> arrival = BroadcastRecord(
      L"\\\\?\\USB#VID_1209&PID_0002#6&2c3a1f1&0&2#{a5dcbf10-6530-11d2-901f-"
      L"00c04fb951ed}");
  const int before = window_.SurveysStarted();
  // Two identical arrivals, each handled before its send returns, must leave exactly one survey
  // waiting.
  SendMessageW(main_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(arrival.data()));
  SendMessageW(main_, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(arrival.data()));
  Check("an arrival sent twice waits for one survey", window_.DeviceSurveysWaiting() == 1,
        std::to_string(window_.DeviceSurveysWaiting()) + " waiting");
  // Drive ends only when Idle, which needs DeviceSurveysWaiting to reach 0, so it waits out the
  // timer and the survey that follows.
  Check("the survey runs after the timer", Drive(nullptr).finished);
  Check("the arrival ran one survey", window_.SurveysStarted() == before + 1,
        std::to_string(window_.SurveysStarted() - before) + " surveys");
  // The removal reuses the same record. SurveysStarted must then be before + 2; for example, 5
  // before gives 7.
  SendMessageW(main_, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE,
               reinterpret_cast<LPARAM>(arrival.data()));
  Drive(nullptr);
  Check("the removal after it runs another", window_.SurveysStarted() == before + 2,
        std::to_string(window_.SurveysStarted() - before) + " surveys");
}

}  // namespace tolvane::app
