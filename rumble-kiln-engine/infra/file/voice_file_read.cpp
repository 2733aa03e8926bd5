#include "rumble-kiln-engine/infra/file/voice_file_read.hpp"

namespace engine::infra::file {

rk::expected<domain::preset::PresetDocument, domain::preset::PresetError> read_voice_document(
    const std::filesystem::path& path) {
  const auto text = read_regular_file(path, kVoiceFileMaxBytes);
  if (!text) return rk::unexpected(domain::preset::IoFailure{"read", path.string(), text.error().message()});
  return domain::preset::preset_document_from_file_text(path, *text);
}

}  // namespace engine::infra::file
