# Writes a C++ source that embeds one text table file as bytes and reads it
# into catalog entries at compile time.
#   cmake -DINPUT=<table.tsv> -DOUTPUT=<file.cpp> -DFUNCTION=<name>
#         -DCOLUMNS=<kText|kKeyAndText> -P embed_text_table.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Break the byte list into lines of reasonable length.
string(REGEX REPLACE "(('[^']*',){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${INPUT}; edit the table file, not this one.
#include \"orvix-studio-kit/i18n/text_table.hpp\"

#include <span>

namespace orvix_studio_kit::i18n::tables {
namespace {
constexpr char kBytes[] = {
    ${bytes}};
constexpr std::string_view kFile{kBytes, sizeof(kBytes)};
constexpr std::size_t kCount = text_table::count_lines(kFile);
constexpr auto kEntries =
    text_table::parse<kCount>(kFile, text_table::Columns::${COLUMNS});
}  // namespace

std::span<const orvix_kit::i18n::CatalogEntry> ${FUNCTION}() { return kEntries; }

}  // namespace orvix_studio_kit::i18n::tables
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
