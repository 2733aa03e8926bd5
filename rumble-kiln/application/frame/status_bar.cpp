#include "rumble-kiln/application/frame/status_bar.hpp"

#include "orvix-kit/components/status_bar.hpp"

namespace rumble_kiln::application {

namespace rt = orvix_kit::runtime;

namespace {
const rt::KitId kStatusBarId = rt::kit_id("rumble-kiln-statusbar");
}  // namespace

rt::Rect draw_status_bar(rt::Region& region, const ShellViewModel& vm) {
  orvix_kit::components::StatusBar bar;
  bar.id = kStatusBarId;
  bar.status = vm.status_text;
  // The kit shows the readout at the right of the bar.
  if (!vm.status_detail.empty()) bar.performance = vm.status_detail;
  return orvix_kit::components::status_bar_panel_show(region, bar);
}

}  // namespace rumble_kiln::application
