/*
 * Turns an icon number into a painted glyph, a name, or a choice of icon for a file. Painting
 * first builds a canvas from the rectangle and colour, then offers the id to the group painters in
 * turn until one returns true. Names come from a table indexed by the same id, so the table's
 * order and the painters' case labels must agree. The file lookup only compares name endings and
 * returns an id for the caller to paint.
 */
#include "orvix-kit/icons/icon.hpp"

#include <array>

#include "orvix-kit/icons/glyphs.hpp"
#include "orvix-kit/icons/primitives.hpp"

namespace orvix_kit::icons {
namespace {

// The position is the id: entry 131 is "Check", which paint_status draws as case 131. Inserting a
// name in the middle shifts the ones after it away from their glyphs and from the numbers in
// file_icon_for_name. Too few entries still compile and leave empty names at the end.
constexpr std::array<std::string_view, kGlyphCount> kNames = {
    "Home",
    "Search",
    "ChevronLeft",
    "ChevronRight",
    "ChevronUp",
    "ChevronDown",
    "ChevronsLeft",
    "ChevronsRight",
    "ChevronsUpDown",
    "ArrowLeft",
    "ArrowRight",
    "ArrowUp",
    "ArrowDown",
    "ArrowUpRight",
    "ArrowDownLeft",
    "CornerDownRight",
    "CornerUpLeft",
    "ExternalLink",
    "MoreHorizontal",
    "MoreVertical",
    "Move",
    "GripVertical",
    "GripHorizontal",
    "Expand",
    "Shrink",
    "Fullscreen",
    "Restore",
    "LogIn",
    "LogOut",
    "Compass",
    "Grid",
    "SidebarLeft",
    "SidebarRight",
    "PanelTop",
    "PanelBottom",
    "ExpandHorizontal",
    "ExpandVertical",
    "Columns",
    "Rows",
    "List",
    "ListTree",
    "Kanban",
    "Table",
    "Layers",
    "ZoomIn",
    "ZoomOut",
    "Crosshair",
    "Pin",
    "PinOff",
    "AppWindow",
    "Folder",
    "FolderOpen",
    "FolderPlus",
    "File",
    "FileText",
    "FilePlus",
    "FileCode",
    "FileAudio",
    "FileImage",
    "FileArchive",
    "FileCheck",
    "Download",
    "Upload",
    "FileImport",
    "FileExport",
    "Save",
    "Archive",
    "Inbox",
    "Clipboard",
    "ClipboardCheck",
    "Paperclip",
    "Link",
    "Unlink",
    "Bookmark",
    "Plus",
    "Minus",
    "Close",
    "Undo",
    "Redo",
    "Copy",
    "CopyPlus",
    "Trash",
    "Pencil",
    "Scissors",
    "Eraser",
    "Wand",
    "Dice",
    "Split",
    "CollapseHorizontal",
    "PanelAdd",
    "PanelRemove",
    "Filter",
    "ArrowUpDown",
    "Refresh",
    "AlignLeft",
    "AlignCenter",
    "AlignRight",
    "Text",
    "Palette",
    "Droplet",
    "SlidersVertical",
    "SlidersHorizontal",
    "Waveform",
    "Levels",
    "Play",
    "Pause",
    "Stop",
    "Record",
    "SkipBack",
    "SkipForward",
    "Rewind",
    "FastForward",
    "Repeat",
    "RepeatOne",
    "Shuffle",
    "Music",
    "VolumeHigh",
    "VolumeLow",
    "VolumeMute",
    "Microphone",
    "MicrophoneOff",
    "Headphones",
    "Speaker",
    "Piano",
    "Metronome",
    "SquareArrowPlus",
    "TuningFork",
    "MidiPort",
    "Jack",
    "Video",
    "Camera",
    "Check",
    "Info",
    "Warning",
    "AlertCircle",
    "Eye",
    "EyeOff",
    "Lock",
    "Unlock",
    "CheckCircle",
    "XCircle",
    "HelpCircle",
    "MinusCircle",
    "PlusCircle",
    "Ban",
    "Shield",
    "ShieldCheck",
    "ShieldAlert",
    "Key",
    "Fingerprint",
    "BadgeCheck",
    "Loader",
    "Hourglass",
    "Command",
    "Terminal",
    "Code",
    "Braces",
    "Brackets",
    "Bug",
    "Cpu",
    "MemoryModule",
    "HardDrive",
    "Database",
    "Server",
    "Usb",
    "Plug",
    "Cable",
    "Wifi",
    "WifiOff",
    "Broadcast",
    "Network",
    "GitBranch",
    "GitCommit",
    "GitMerge",
    "Binary",
    "QrCode",
    "Webhook",
    "Activity",
    "TrendingUp",
    "TrendingDown",
    "BarChart",
    "LineChart",
    "PieChart",
    "Gauge",
    "Percent",
    "Dollar",
    "Coins",
    "CreditCard",
    "Receipt",
    "Wallet",
    "Calculator",
    "Scale",
    "Briefcase",
    "Package",
    "ShoppingBag",
    "Settings",
    "Globe",
    "Clock",
    "Timer",
    "Calendar",
    "Sun",
    "Moon",
    "Monitor",
    "Laptop",
    "Smartphone",
    "Keyboard",
    "Printer",
    "Cloud",
    "CloudUpload",
    "CloudDownload",
    "Zap",
    "Power",
    "Battery",
    "Bell",
    "BellOff",
    "Tag",
    "Hash",
    "SparklePlus",
    "Star",
    "Heart",
    "User",
    "Users",
    "UserPlus",
    "Mail",
    "Send",
    "Message",
    "Flag",
    "Award",
    "Flame",
    "Lightbulb",
};

// Each group paints the ids of its range and says whether it did.
constexpr std::array<bool (*)(IconId, const IconCanvas&), 10> kGroups = {
    glyphs::paint_navigation, glyphs::paint_layout, glyphs::paint_files,     glyphs::paint_editing,
    glyphs::paint_media,      glyphs::paint_status, glyphs::paint_developer, glyphs::paint_business,
    glyphs::paint_devices,    glyphs::paint_social};

// Works on ASCII only and without the locale, so bytes of UTF-8 letters pass through unchanged.
char lower_ascii(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// Only the name is lowered, so suffixes must be given in lower case: "TAKE.WAV" matches ".wav",
// but a suffix ".WAV" would match nothing. An empty suffix matches every name.
bool ends_with_nocase(std::string_view name, std::string_view suffix) {
  // Without this test the subtraction below would wrap around for names shorter than the suffix.
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (lower_ascii(tail[i]) != suffix[i]) return false;
  }
  return true;
}

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> suffixes) {
  for (std::string_view s : suffixes) {
    if (ends_with_nocase(name, s)) return true;
  }
  return false;
}

}  // namespace

void paint_icon(IconId id, const runtime::KitPainter& painter, runtime::Rect rect, primitives::Colour colour) {
  // Rejects kNoIcon and the unused ids before a canvas is built or a group is asked.
  if (id >= kNoIcon) return;
  const std::optional<IconCanvas> canvas = icon_canvas(painter, rect, colour);
  if (!canvas) return;
  // The first group that claims the id ends the search; an id that none claims leaves the
  // rectangle unpainted.
  for (const auto group : kGroups) {
    if (group(id, *canvas)) return;
  }
}

// Each suffix begins with its only dot, so no name can match two lists and their order has no
// effect. The whole ending must match, which is why ".mid" and ".midi" are both listed. "Take.WAV"
// gives 57, FileAudio.
IconId file_icon_for_name(std::string_view name) {
  if (ends_with_any(name, {".wav", ".mp3", ".flac", ".m4a", ".ogg", ".aiff"})) return 57;
  if (ends_with_any(name, {".mid", ".midi", ".mxl", ".musicxml"})) return 115;
  if (ends_with_any(name, {".json", ".pcap", ".pcapng"})) return 56;
  if (ends_with_any(name, {".pdf", ".txt", ".md"})) return 54;
  return 197;
}

// An IconId can hold up to 255, past the table's end, so the bound is checked before indexing. The
// views refer to string literals and stay valid for the whole run.
std::string_view icon_name(IconId id) { return id < kGlyphCount ? kNames[id] : std::string_view(); }

}  // namespace orvix_kit::icons
