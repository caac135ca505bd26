#include "services/hand_out_folder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "engine/byte_stream.h"
#include "engine/file_io.h"
#include "engine/open_descriptor.h"

namespace morva {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view UniqueMark = "XXXXXX";
constexpr std::array<std::string_view, 3> KindNames{"opened", "file", "folder"};

fs::filesystem_error failure(const char* operation, const fs::path& path) {
  return fs::filesystem_error(operation, path, std::error_code(errno, std::system_category()));
}

// The folder that holds `name` below the folder open as `root`, reached one
// real folder at a time: a link on the way ends the walk, as does a missing
// step (invalid descriptor).
OpenDescriptor open_holder(int root, const fs::path& name) {
  OpenDescriptor holder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (const fs::path& step : name.parent_path()) {
    if (!holder.valid()) break;
    holder = OpenDescriptor(::openat(holder.get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return holder;
}

// A listed file below the folder open as `root`, opened for reading
// without following a link at any step; invalid when it cannot be, with
// `gone` set when nothing is there.
OpenDescriptor open_listed_file(int root, const fs::path& name, bool& gone) {
  const OpenDescriptor holder = open_holder(root, name);
  gone = !holder.valid();
  if (!holder.valid()) return OpenDescriptor();
  OpenDescriptor file(::openat(holder.get(), name.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  gone = !file.valid() && errno == ENOENT;
  return file;
}

// Names from a manifest stay below their folder: relative, without "." or
// ".." steps.
bool is_plain_relative_name(const fs::path& name) {
  if (name.empty() || name.is_absolute()) return false;
  return std::none_of(name.begin(), name.end(),
                      [](const fs::path& step) { return step.empty() || step == "." || step == ".."; });
}

// File names are bytes, and JSON text must be UTF-8: '%' and every byte
// outside ASCII are written as %XX, so that any name comes back exactly.
std::string escaped_name(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && c != '%')
      text += c;
    else
      text += fmt::format("%{:02X}", byte);
  }
  return text;
}

std::string unescaped_name(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      bytes += text[at];
      continue;
    }
    unsigned value = 0;
    const char* digits = text.data() + at + 1;
    const bool whole = at + 3 <= text.size() && std::isxdigit(static_cast<unsigned char>(digits[0])) &&
                       std::isxdigit(static_cast<unsigned char>(digits[1]));
    if (!whole || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2)
      throw std::invalid_argument("a listed name has a broken %XX escape");
    bytes += static_cast<char>(value);
    at += 2;
  }
  return bytes;
}

json to_json(const FileState& state) { return {{"size", state.size}, {"sha256", state.sha256}}; }

std::optional<FileState> state_from_json(const json& object, const char* key) {
  if (!object.contains(key)) return std::nullopt;
  const json& state = object.at(key);
  return FileState{state.at("size").get<std::uint64_t>(), state.at("sha256").get<std::string>()};
}

json to_json(const FileStamp& stamp) {
  return {{"device", stamp.device},
          {"inode", stamp.inode},
          {"size", stamp.size},
          {"modifiedSeconds", stamp.modifiedSeconds},
          {"modifiedNanoseconds", stamp.modifiedNanoseconds}};
}

std::optional<FileStamp> stamp_from_json(const json& object, const char* key) {
  if (!object.contains(key)) return std::nullopt;
  const json& stamp = object.at(key);
  return FileStamp{stamp.at("device").get<std::uint64_t>(), stamp.at("inode").get<std::uint64_t>(),
                   stamp.at("size").get<std::uint64_t>(), stamp.at("modifiedSeconds").get<std::int64_t>(),
                   stamp.at("modifiedNanoseconds").get<std::int64_t>()};
}

json to_json(const FileSettings& settings) {
  return {{"encryption", settings.encryption},
          {"harvestMode", settings.harvestMode},
          {"keyPoolSize", settings.keyPoolSize}};
}

std::optional<FileSettings> settings_from_json(const json& object, const char* key) {
  if (!object.contains(key)) return std::nullopt;
  const json& settings = object.at(key);
  return FileSettings{settings.at("encryption").get<std::int32_t>(), settings.at("harvestMode").get<std::int32_t>(),
                      settings.at("keyPoolSize").get<std::int32_t>()};
}

json to_json(const HandedOutEntry& entry) {
  json object{{"name", escaped_name(entry.name.string())},
              {"kind", KindNames[static_cast<std::size_t>(entry.kind)]},
              {"source", escaped_name(entry.source)}};
  if (entry.stored) object["stored"] = to_json(*entry.stored);
  if (entry.handedOut) object["handedOut"] = to_json(*entry.handedOut);
  if (entry.storedStamp) object["storedStamp"] = to_json(*entry.storedStamp);
  if (entry.settings) object["settings"] = to_json(*entry.settings);
  return object;
}

HandedOutEntry entry_from_json(const json& object) {
  HandedOutEntry entry;
  entry.name = unescaped_name(object.at("name").get<std::string>());
  if (!is_plain_relative_name(entry.name)) throw std::invalid_argument("a listed name leaves its folder");
  const auto kind = std::find(KindNames.begin(), KindNames.end(), object.at("kind").get<std::string>());
  if (kind == KindNames.end()) throw std::invalid_argument("unknown kind of entry");
  entry.kind = static_cast<HandOutKind>(kind - KindNames.begin());
  entry.source = unescaped_name(object.at("source").get<std::string>());
  entry.stored = state_from_json(object, "stored");
  entry.handedOut = state_from_json(object, "handedOut");
  entry.storedStamp = stamp_from_json(object, "storedStamp");
  entry.settings = settings_from_json(object, "settings");
  return entry;
}

}  // namespace

bool is_hand_out_folder_name(std::string_view name) {
  const bool known = name.starts_with("open-") || name.starts_with("drag-");
  constexpr std::size_t Length = 5 + UniqueMark.size();
  return known && name.size() == Length && std::all_of(name.begin() + 5, name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

HandOutFolder::HandOutFolder(fs::path path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

HandOutFolder::HandOutFolder(const fs::path& privateFolder, std::string_view kind) {
  std::string pattern = (privateFolder / (std::string(kind) + "-" + std::string(UniqueMark))).string();
  if (!::mkdtemp(pattern.data())) throw failure("mkdtemp", pattern);
  path_ = pattern;
  descriptor_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor_ < 0) throw failure("open", path_);
  // A file system without such locks only loses the protection from a
  // second program's clean-up.
  ::flock(descriptor_, LOCK_EX | LOCK_NB);
}

std::unique_ptr<HandOutFolder> HandOutFolder::take_over(const fs::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return nullptr;
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::unique_ptr<HandOutFolder> handOut(new HandOutFolder(folder, descriptor));
  handOut->read_manifest();
  return handOut;
}

HandOutFolder::~HandOutFolder() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

fs::path HandOutFolder::manifest_path() const {
  fs::path manifest = path_;
  manifest += ".manifest";
  return manifest;
}

void HandOutFolder::read_manifest() {
  // A manifest that is missing or cannot be read whole lists nothing, so
  // nothing in the folder counts as the program's own.
  try {
    FileSource file(manifest_path().string());
    std::string text;
    StringSink sink(text);
    pump(file, file.remaining(), sink);
    const json manifest = json::parse(text);
    std::vector<HandedOutEntry> entries;
    for (const json& entry : manifest.at("entries")) entries.push_back(entry_from_json(entry));
    entries_ = std::move(entries);
  } catch (const std::exception&) {
  }
}

void HandOutFolder::save_manifest() const {
  json entries = json::array();
  for (const HandedOutEntry& entry : entries_) entries.push_back(to_json(entry));
  AtomicFileWriter manifest(manifest_path().string());
  manifest.write(json{{"entries", std::move(entries)}}.dump(1));
  manifest.commit();
}

void HandOutFolder::list(const fs::path& name, HandOutKind kind, const std::string& source,
                         const std::optional<FileSettings>& settings) {
  HandedOutEntry entry;
  entry.name = name;
  entry.kind = kind;
  entry.source = source;
  if (kind == HandOutKind::OpenedCopy) {
    // The stamp first: a write while the bytes are read leaves a stamp that
    // no longer matches, which later counts as a change, never the reverse.
    const OpenDescriptor stored(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (stored.valid()) {
      entry.storedStamp = stamp_of_open_file(stored.get());
      entry.stored = state_of_open_file(stored.get());
    }
    entry.settings = settings;
  }
  entries_.push_back(std::move(entry));
}

OpenDescriptor HandOutFolder::open_regular_file(const HandedOutEntry& file) const {
  bool gone = false;
  OpenDescriptor opened = open_listed_file(descriptor_, file.name, gone);
  struct stat status {};
  if (!opened.valid() || ::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode)) return OpenDescriptor();
  return opened;
}

void HandOutFolder::record_handed_out(const std::map<fs::path, FileState>& written) {
  for (HandedOutEntry& entry : entries_) {
    if (entry.kind == HandOutKind::DraggedFolder || entry.handedOut) continue;
    bool gone = false;
    const OpenDescriptor file = open_listed_file(descriptor_, entry.name, gone);
    if (!file.valid()) continue;
    const auto known = written.find(entry.name);
    struct stat status {};
    if (known != written.end() && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) == known->second.size)
      entry.handedOut = known->second;
    else
      entry.handedOut = state_of_open_file(file.get());
  }
  save_manifest();
}

// The name is unlinked only while it still names the very file that was
// read, with the size and write time it had then: an edit saved while the
// copy was being read, in place or as a new file, is never removed.
CopyCondition HandOutFolder::remove_if_as_handed_out(const HandedOutEntry& file) {
  bool gone = false;
  const OpenDescriptor opened = open_listed_file(descriptor_, file.name, gone);
  if (gone) return CopyCondition::Gone;
  struct stat read {};
  if (!opened.valid() || ::fstat(opened.get(), &read) != 0) return CopyCondition::Changed;
  const std::optional<FileState> state = state_of_open_file(opened.get());
  if (!state || state != file.handedOut) return CopyCondition::Changed;
  const OpenDescriptor holder = open_holder(descriptor_, file.name);
  struct stat now {};
  const bool same = holder.valid() &&
                    ::fstatat(holder.get(), file.name.filename().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                    now.st_dev == read.st_dev && now.st_ino == read.st_ino && now.st_size == read.st_size &&
                    now.st_mtim.tv_sec == read.st_mtim.tv_sec && now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
  if (!same) return CopyCondition::Changed;
  ::unlinkat(holder.get(), file.name.filename().c_str(), 0);
  return CopyCondition::AsHandedOut;
}

void HandOutFolder::remove_file(const HandedOutEntry& file) {
  const OpenDescriptor holder = open_holder(descriptor_, file.name);
  // A link in the file's place is removed as a link, its target untouched.
  if (holder.valid()) ::unlinkat(holder.get(), file.name.filename().c_str(), 0);
}

std::vector<HandedOutEntry> HandOutFolder::remove_unchanged() {
  std::vector<HandedOutEntry> changed;
  for (const HandedOutEntry& entry : entries_) {
    if (entry.kind == HandOutKind::DraggedFolder) continue;
    if (!entry.handedOut)
      remove_file(entry);  // never handed out: nobody but the program has seen it
    else if (remove_if_as_handed_out(entry) == CopyCondition::Changed)
      changed.push_back(entry);
  }
  return changed;
}

bool HandOutFolder::settle(std::vector<HandedOutEntry> kept) {
  // Each listed folder comes before its contents, so the deepest go first.
  std::vector<HandedOutEntry> folders;
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (entry->kind != HandOutKind::DraggedFolder) continue;
    const OpenDescriptor holder = open_holder(descriptor_, entry->name);
    if (holder.valid() && ::unlinkat(holder.get(), entry->name.filename().c_str(), AT_REMOVEDIR) != 0 &&
        errno != ENOENT)
      folders.insert(folders.begin(), *entry);
  }
  entries_ = std::move(folders);
  entries_.insert(entries_.end(), kept.begin(), kept.end());
  if (!entries_.empty()) {
    save_manifest();
    return false;
  }
  ::unlink(manifest_path().c_str());
  return ::rmdir(path_.c_str()) == 0 || errno == ENOENT;
}

}  // namespace morva
