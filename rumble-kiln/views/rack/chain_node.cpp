/*
 * Copies one module's catalogue entry and rack state into a node for the strip, so the node has to
 * be rebuilt when the rack, the selection or the language changes.
 */
#include "rumble-kiln/views/rack/chain_node.hpp"

#include "rumble-kiln/components/theme/palette.hpp"

namespace rumble_kiln::views::rack {

namespace cat = engine::domain::catalogue;
namespace pi = orvix_studio_kit::i18n;

orvix_studio_kit::components::SignalChainNode build_signal_chain_node(cat::ModuleKind module,
                                                                      const engine::domain::rack::RackState& rack,
                                                                      cat::ModuleKind selected,
                                                                      const pi::Catalog& catalog) {
  const cat::ModuleDescriptor& d = cat::module_descriptor(module);
  orvix_studio_kit::components::SignalChainNode node;
  node.label = pi::catalog_text_owned(catalog, d.display_name);
  node.summary = pi::catalog_text_owned(catalog, d.description);
  // The same index selects the module's block in the rack below, so the id leads back to the state
  // the node was built from.
  node.module_id = cat::module_index(module);
  node.accent = components::theme::parse_hex_colour(d.accent);
  node.enabled = rack.modules[cat::module_index(module)].enabled;
  node.selected = module == selected;
  return node;
}

}  // namespace rumble_kiln::views::rack
