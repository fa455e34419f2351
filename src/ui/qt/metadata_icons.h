#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/window_state.h"

namespace tolvane::ui::qt {

class ReportModel;

// The icons of the metadata entries the lists name, copied out of the window state on the
// thread that wrote it (the worker), so the window can show them without reading the state.
struct MetadataIcons {
  std::vector<uint8_t> hardware;
  std::vector<uint8_t> fido2;
  std::vector<uint8_t> u2f;
};

MetadataIcons CollectMetadataIcons(const model::WindowState& state);

// Puts each icon beside its list's "Metadata" row; `modelOf` gives the model of a list id.
void ShowMetadataIcons(const MetadataIcons& icons,
                       const std::function<ReportModel*(int listId)>& modelOf);

}  // namespace tolvane::ui::qt
