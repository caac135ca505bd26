#include "services/keypic_icon_workers.h"

#include <fmt/format.h>

#include <filesystem>
#include <mutex>

#include "services/drive_paths.h"
#include "services/file_identity.h"
#include "services/icon_fitting.h"
#include "services/keypic_pixel_supply.h"
#include "services/main_window.h"
#include "services/paced_requests.h"
#include "services/same_content.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/worker_loop.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t IconSize = 128;
constexpr std::string_view FailurePrefix = "Exception-causing error: ";

std::string store_entry(const std::string& folder, const std::string& picture) {
  return (fs::path(folder) / ".keypics" / entry_name(picture)).string();
}

// Publishes the events of one request, the last of them carrying a handle:
// if nothing could be published, the object is taken back and freed.
template <typename Object>
void publish_with_handle(OwnedHandles<Object>& handles, std::int64_t handle, std::initializer_list<rms::Event> events) {
  try {
    publish_request(events);
  } catch (...) {
    handles.take(handle);
    throw;
  }
}

// Whether the store's keypic is (or is about to be) a copy of the picture
// that failed: it does not exist yet (its copy is still on the way), it is
// that picture, or it holds the same bytes. A different keypic that only
// shares the name must not be deleted for someone else's bad picture.
bool store_copy_of(const std::string& keypic, const std::string& picture) {
  std::error_code error;
  if (!fs::exists(keypic, error) && !error) return true;
  return same_existing_file_object(keypic, picture) || same_content(keypic, picture);
}

// A picture refused as keypic; `problem` says what is wrong with it, after
// its name. A keypic is the only copy of what every file of its folder
// needs, so one in a store stays whatever is wrong with it, and so does any
// picture that could not be read (locked, broken, still being written, too
// big for the memory): only a dropped file that was read and cannot serve
// (no picture at all, or too few pixels for the keys harvested now) has its
// copy removed again.
// A picture that the user brought in is also refused where they look.
void reject_keypic(ServiceContext& context, const std::string& picturePath, const std::string& folder,
                   imaging::DecodeResult result, const std::string& problem, const Refusal& refusal) {
  if (!lies_in_keypic_store(picturePath)) report_refusal(refusal);
  const std::string keypic = store_entry(folder, picturePath);
  if (result == imaging::DecodeResult::Unreadable || lies_in_keypic_store(picturePath) ||
      !store_copy_of(keypic, picturePath)) {
    publish_log(fmt::format("ERROR: '{}' {}; the keypic '{}' stays", picturePath, problem, keypic));
    return;
  }
  publish_log(fmt::format("ERROR: '{}' {}; the keypic '{}' is deleted", picturePath, problem, keypic));
  context.keypicCopies.refuse(keypic, picturePath);
  publish_request({rms::Event("KeyPicDelete", keypic)});
}

void decode_keypic(ServiceContext& context, const std::string& picturePath, const std::string& folder) {
  auto picture = std::make_unique<PixelImage>();
  const imaging::DecodeResult result = picture->loadTellingWhy(picturePath);
  if (result != imaging::DecodeResult::Decoded) {
    const bool unreadable = result == imaging::DecodeResult::Unreadable;
    const char* problem = unreadable ? "could not be read" : "is not a picture";
    const Refusal refusal{unreadable ? RefusalKind::KeypicUnreadable : RefusalKind::KeypicNotPicture, picturePath,
                          picture->loadFailure, std::nullopt};
    return reject_keypic(context, picturePath, folder, result, fmt::format("{} ({})", problem, picture->loadFailure),
                         refusal);
  }
  // A picture brought in from outside the stores is refused at once when it
  // cannot give the keys the file operations harvest now, not at the first
  // encryption; keypics already in a store are left to the operations.
  if (!lies_in_keypic_store(picturePath)) {
    if (const auto tooSmall = too_few_pixels(context, picture->pixelCount))
      return reject_keypic(context, picturePath, folder, result, "has " + *tooSmall,
                           Refusal{RefusalKind::KeypicTooSmall, picturePath, *tooSmall,
                                   fitting_key_pool_size(context, picture->pixelCount)});
  }
  const std::int64_t handle = context.pictureHandles.hand_over(std::move(picture));
  publish_with_handle(context.pictureHandles, handle,
                      {rms::Event("KeyPicShrinkPath", picturePath), rms::Event("KeyPicShrinkShadow", folder),
                       rms::Event("KeyPicShrinkPx", handle), rms::Event("KeyPicShrinkX", IconSize),
                       rms::Event("KeyPicShrinkY", IconSize)});
}

void shrink_keypic(ServiceContext& context, const std::string& picturePath, const std::string& folder,
                   std::unique_ptr<PixelImage> picture, std::int32_t width, std::int32_t height) {
  publish_log(fmt::format("resizing {}x{} {} -> {}x{}", picture->width, picture->height, picturePath, width, height));
  auto icon = std::make_unique<IconImage>(fit_picture(*picture, width, height));
  const std::int64_t handle = context.iconHandles.hand_over(std::move(icon));
  publish_with_handle(context.iconHandles, handle,
                      {rms::Event("KeyPicIconPath", picturePath), rms::Event("KeyPicIconShadow", folder),
                       rms::Event("KeyPicIconPx", handle)});
}

void add_keypic_icon(ServiceContext& context, const std::string& picturePath, const std::string& folder,
                     const IconImage& icon) {
  const bool shown = is_current_directory(folder);
  const std::string keypic = store_entry(folder, picturePath);
  const auto window = main_window();
  if (!window) return;
  const std::int64_t index = window->AddKeypicIcon(icon, picturePath, shown);
  std::lock_guard lock(context.keypicIconIndexLock);
  context.keypicIconIndex.insert_or_assign(keypic, index);
}

}  // namespace

std::optional<std::int64_t> recorded_keypic_icon(ServiceContext& context, const std::string& keypicPath) {
  std::lock_guard lock(context.keypicIconIndexLock);
  const auto entry = context.keypicIconIndex.find(keypicPath);
  if (entry == context.keypicIconIndex.end()) return std::nullopt;
  return entry->second;
}

std::int64_t find_keypic_icon(ServiceContext& context, const std::string& keypicName) {
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  if (error) return 0;
  return recorded_keypic_icon(context, (folder / ".keypics" / keypicName).string()).value_or(0);
}

void keypic_decode_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(stop, context.subscriptions[KeypicDecodeSubscription].queue,
                  text_pair_handler([&context](const std::string& picturePath, const std::string& folder) {
                    decode_keypic(context, picturePath, folder);
                  }),
                  log_failure_with(std::string(FailurePrefix)));
}

void keypic_shrink_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(
      stop, context.subscriptions[KeypicShrinkSubscription].queue,
      [&context](RequestReader& reader) {
        const std::string picturePath = reader.text();
        const std::string folder = reader.text();
        const std::int64_t handle = reader.int64();
        const std::int32_t width = reader.int32();
        const std::int32_t height = reader.int32();
        shrink_keypic(context, picturePath, folder, context.pictureHandles.take(handle), width, height);
      },
      log_failure_with(std::string(FailurePrefix)));
}

void keypic_icon_worker(std::stop_token stop, ServiceContext& context) {
  run_worker_loop(
      stop, context.subscriptions[KeypicIconSubscription].queue,
      [&context](RequestReader& reader) {
        const std::string picturePath = reader.text();
        const std::string folder = reader.text();
        const std::unique_ptr<IconImage> icon = context.iconHandles.take(reader.int64());
        add_keypic_icon(context, picturePath, folder, *icon);
      },
      log_failure_with(std::string(FailurePrefix)));
}

}  // namespace morva
