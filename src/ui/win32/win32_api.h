#pragma once

// The Windows headers the window uses, in the order they need: <windows.h> first, since the
// others use its types without including it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dbt.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on
