/*
 * Tests dragging files out of a bound folder, either decrypted or as stored, into a private
 * handed-out folder. The DragOut fixture builds a home with keypics and a binding, then encrypts a
 * small tree with the engine and records each plaintext. The tests drive VeltDragSource, whose
 * urls() makes the files and returns their URLs. They check the delivered files, their modes and
 * times, and the log lines caught by BusRecorder. They also check the drag-out counts of the
 * progress service, cancellation, drags held by HeldDrags, and removal when the program ends.
 * DragFromFileView starts the same drags with mouse events on the file view.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QByteArray>
#include <QCoreApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/key_engine.h"
#include "services/bindings.h"
#include "services/file_engine.h"
#include "services/file_work_pool.h"
#include "services/settings.h"
#include "services/work_progress.h"
#include "test_pictures.h"
#include "ui/dragdrop/drag_descriptor.h"
#include "ui/dragdrop/drag_entries.h"
#include "ui/dragdrop/held_drags.h"
#include "ui/dragdrop/velt_drag_source.h"
#include "ui/dragdrop/work_with_progress.h"
#include "ui/window/velt_dlg.h"
#include "ui/window/work_status_line.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Texts = std::vector<std::string>;

// Keeps only the permission bits (07777 drops the file-type bits). A failed stat records a test
// failure and yields 0 from the zeroed struct.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// A time with a fraction of a second, well in the past.
constexpr sys_time<nanoseconds> FractionalTime = sys_days{2021y / 3 / 4} + 5h + 6min + 7s + 891'234'567ns;
// The same moment cut to whole seconds; delivered and described files are expected to carry this
// time, so the fraction is dropped.
constexpr sys_seconds FractionalTimeSeconds = sys_days{2021y / 3 / 4} + 5h + 6min + 7s;

// Described relative to a base folder, an entry gets its path below that base as its name and its
// write time in whole seconds. Its size is what the drop will receive.
TEST(DragDescriptor, SizesTimesAndNames) {
  TempDir temp;
  const fs::path folder = temp.path() / "tree" / "sub";
  fs::create_directories(folder);
  writeFile(folder / "stored.bin", std::string(1000, 'x'));
  writeFile(folder / "tiny.bin", std::string(30, 'x'));
  fs::last_write_time(folder / "stored.bin", file_clock::from_sys(FractionalTime));

  struct Case {
    bool decrypting;
    std::int32_t encryption;
    std::uint64_t size;
  };
  // The stored file has 1000 bytes. Decrypting with encryption 0, 1 or 2 is expected to remove 48,
  // 64 or 112 bytes, and the as-stored drag keeps all 1000.
  for (const Case& c : {Case{true, 0, 952}, Case{true, 1, 936}, Case{true, 2, 888}, Case{false, 2, 1000}}) {
    const DragDescriptor file = describe_drag_entry(folder / "stored.bin", temp.path(), c.decrypting, c.encryption);
    EXPECT_EQ(file.size, c.size) << c.decrypting << " " << c.encryption;
    EXPECT_EQ(file.name, fs::path("tree/sub/stored.bin"));
    EXPECT_FALSE(file.isFolder);
    EXPECT_EQ(file.writeTime, FractionalTimeSeconds);
  }
  // Shorter than what encryption adds: it cannot decrypt at all.
  EXPECT_EQ(describe_drag_entry(folder / "tiny.bin", temp.path(), true, 0).size, 0u);
  // As stored, the short file keeps its full 30 bytes.
  EXPECT_EQ(describe_drag_entry(folder / "tiny.bin", temp.path(), false, 0).size, 30u);

  // A folder has size 0, and its name is relative to the given base, here just "sub".
  const DragDescriptor sub = describe_drag_entry(folder, temp.path() / "tree", true, 0);
  EXPECT_TRUE(sub.isFolder);
  EXPECT_EQ(sub.size, 0u);
  EXPECT_EQ(sub.name, fs::path("sub"));
}

// A home folder bound to its keypic, with encrypted files made by the
// engine as the encrypt worker makes them:
//   tree/a.txt, tree/sub/b.txt        encrypted
//   tree/broken.txt                   stored bytes that do not decrypt
//   tree/.keypics/k.ppm, tree/sub/.keypics (empty)
//   top.txt                           encrypted
class DragOut : public UiTest {
 protected:
  // exchange stores 16 and returns the previous pool size, which the destructor puts back so later
  // tests see the setting unchanged.
  DragOut() : savedKeyPoolSize_(keyPoolSize.exchange(16)) {}
  ~DragOut() override { keyPoolSize = savedKeyPoolSize_; }

  // Order matters: the home and its keypics must exist before start_and_open_home. folder_ is read
  // from the current directory only after that call. The binding must exist before encrypt, which
  // asserts that it finds one.
  void SetUp() override {
    fs::create_directories(home() / ".keypics");
    writeNoisyPpm(home() / ".keypics" / "key.ppm", 200, 200);
    fs::create_directories(home() / "tree" / ".keypics");
    fs::create_directories(home() / "tree" / "sub" / ".keypics");
    writeNoisyPpm(home() / "tree" / ".keypics" / "k.ppm", 20, 20);
    // Opens the home; folder_ below is taken as the working directory at this point.
    start_and_open_home(1);
    folder_ = fs::current_path();
    bind_home(minutes(10));
    encrypt(folder_ / "tree" / "a.txt", "alpha, in plain words\n");
    encrypt(folder_ / "tree" / "sub" / "b.txt", "beta");
    encrypt(folder_ / "top.txt", "top");
    // 64 stored bytes that are not an encrypted file, so decrypting them fails.
    writeFile(folder_ / "tree" / "broken.txt", std::string(64, 'a'));
    fs::last_write_time(folder_ / "tree" / "broken.txt", file_clock::from_sys(FractionalTime));
  }

  // The expiry is in seconds since the epoch, now plus fromNow. A negative fromNow, as used later
  // with -1 s, binds the folder already expired.
  void bind_home(seconds fromNow) {
    const auto now = system_clock::now().time_since_epoch();
    bind_folder(context(), folder_.string(), "key.ppm", "246810", duration_cast<seconds>(now + fromNow).count());
  }

  // Encrypts through the folder's binding, from a scratch plain file to target, as the encrypt
  // worker would. The scratch file is overwritten on each call. The fractional write time is then
  // set, and the plaintext is remembered in plains_ for later comparison.
  void encrypt(const fs::path& target, const std::string& content) {
    const fs::path plain = temp_.path() / "plain";
    writeFile(plain, content);
    const BindingLookup binding = find_binding(context(), folder_.string(), false);
    // ASSERT only leaves this helper; the test carries on with the failure recorded.
    ASSERT_TRUE(binding.found);
    KeyEngine engine;
    prepare_engine(
        context(), binding, engine,
        file_operation_arguments(FileDirection::Encrypt, binding, context(), plain.string(), target.string()));
    engine.encrypt();
    fs::last_write_time(target, file_clock::from_sys(FractionalTime));
    plains_[target] = content;
  }

  // .keypics is asked for on purpose: the collection is expected to leave keypic folders out.
  std::vector<fs::path> tree_and_top() const { return collect_drag_entries(folder_, {"tree", ".keypics", "top.txt"}); }

  // Returns the Log events whose text starts with prefix, in publishing order. An empty prefix
  // returns every log line.
  static std::vector<std::string> logs(const std::vector<BusEvent>& events, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const BusEvent& event : events)
      if (event.tag == "Log" && std::get<std::string>(event.value).starts_with(prefix))
        lines.push_back(std::get<std::string>(event.value));
    return lines;
  }

  // The drag-out counts of the status line: queued, running, done, failed,
  // cancelled.
  std::vector<std::int64_t> drag_out_counts() const {
    const WorkCounts counts = context().progress.counts(WorkKind::DragOut);
    return {counts.queued, counts.running, counts.done, counts.failed, counts.cancelled};
  }

  // Each file made by encrypt, mapped to its plaintext. It includes only those files, not
  // broken.txt.
  std::map<fs::path, std::string> plains_;
  fs::path folder_;

 private:
  const std::int32_t savedKeyPoolSize_;
};

// Only the order rules are fixed: a folder comes before its contents, and the tree comes before
// top.txt. The set must match exactly, with no keypic folder at any level.
TEST_F(DragOut, EntriesComeFolderFirstWithoutKeypicFolders) {
  const std::vector<fs::path> entries = tree_and_top();
  const std::vector<fs::path> expected{folder_ / "tree",
                                       folder_ / "tree" / "a.txt",
                                       folder_ / "tree" / "sub",
                                       folder_ / "tree" / "sub" / "b.txt",
                                       folder_ / "tree" / "broken.txt",
                                       folder_ / "top.txt"};
  EXPECT_TRUE(std::is_permutation(entries.begin(), entries.end(), expected.begin(), expected.end()));
  const auto at = [&](const fs::path& entry) { return std::find(entries.begin(), entries.end(), entry); };
  EXPECT_EQ(at(folder_ / "tree"), entries.begin());
  EXPECT_LT(at(folder_ / "tree" / "sub"), at(folder_ / "tree" / "sub" / "b.txt"));
  EXPECT_EQ(entries.back(), folder_ / "top.txt");

  // A request for the keypic folder alone yields no entries.
  EXPECT_TRUE(collect_drag_entries(folder_, {".keypics"}).empty());
}

// With the umask cleared, the 0700 and 0600 modes checked below can only come from the drag code
// setting them itself.
TEST_F(DragOut, ADecryptingDragDeliversThePlainTreeIntoAPrivateFolder) {
  ::umask(0);
  const std::vector<fs::path> entries = tree_and_top();
  VeltDragSource source(context(), true);
  for (const fs::path& entry : entries) source.addEntry(entry, folder_);
  ASSERT_TRUE(source.hasUrls());

  // The files are made inside urls(), so the recorder catches every request and decrypt line of
  // the render.
  BusRecorder recorder;
  const QList<QUrl> urls = source.urls();
  const std::vector<BusEvent> events = recorder.take();

  // The top entries arrive: the folder with its contents and the file.
  ASSERT_EQ(urls.size(), 2);
  // Both top entries sit in one fresh folder directly inside the handed-out folder.
  const fs::path delivered = fs::path(urls[0].toLocalFile().toStdString()).parent_path();
  EXPECT_EQ(delivered.parent_path(), context().handedOut.folder());
  EXPECT_EQ(urls[0], QUrl::fromLocalFile(QString::fromStdString((delivered / "tree").string())));
  EXPECT_EQ(urls[1], QUrl::fromLocalFile(QString::fromStdString((delivered / "top.txt").string())));

  for (const fs::path& folder : {delivered, delivered / "tree", delivered / "tree" / "sub"})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  // Only the three decryptable files arrive; broken.txt is absent from the delivered tree.
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(delivered))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), delivered));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<fs::path>{"top.txt", "tree/a.txt", "tree/sub/b.txt"}));
  for (const auto& [source_path, plain] : plains_) {
    const fs::path copy = delivered / fs::relative(source_path, folder_);
    EXPECT_EQ(readFile(copy), plain) << copy;
    EXPECT_EQ(mode_of(copy), 0600u) << copy;
    EXPECT_EQ(fs::last_write_time(copy), file_clock::from_sys(FractionalTimeSeconds)) << copy;
  }

  // One request per file, by its index in the drag; the broken file is
  // left out after its line.
  std::vector<std::string> requests;
  // Folders ask for no contents. Each file, broken.txt included, gets one request carrying its
  // position in the order given to addEntry.
  for (std::size_t index = 0; index < entries.size(); ++index)
    if (!fs::is_directory(entries[index]))
      requests.push_back(
          fmt::format("VeltOleDataSource::OnRenderFileData(): request for cf_FILECONTENTS, lindex={}, tymed=1", index));
  EXPECT_EQ(logs(events, "VeltOleDataSource::"), requests);
  EXPECT_EQ(logs(events, "Decrypt of"),
            (Texts{fmt::format("Decrypt of '{}' FAILED!", (folder_ / "tree" / "broken.txt").string())}));
  EXPECT_EQ(logs(events, "Decrypted ").size(), 3u);
  EXPECT_EQ(logs(events, fmt::format("Decrypted {}!", (folder_ / "top.txt").string())).size(), 1u);

  // Counted as drag-out work: the broken file failed, its bytes not done.
  EXPECT_EQ(drag_out_counts(), (std::vector<std::int64_t>{4, 0, 3, 1, 0}));
  const WorkCounts counts = context().progress.counts(WorkKind::DragOut);
  // Bytes are counted by stored size, not plaintext size. Queued covers all four files, but done
  // lacks the broken file's 64 bytes.
  const std::uint64_t brokenBytes = fs::file_size(folder_ / "tree" / "broken.txt");
  std::uint64_t decryptedBytes = 0;
  for (const auto& [source_path, plain] : plains_) decryptedBytes += fs::file_size(source_path);
  EXPECT_EQ(counts.bytesQueued, decryptedBytes + brokenBytes);
  EXPECT_EQ(counts.bytesDone, decryptedBytes);

  // Asked again, the drag hands over the same files without a new render.
  EXPECT_EQ(source.urls(), urls);
  EXPECT_TRUE(logs(recorder.take(), "VeltOleDataSource::").empty());
}

TEST_F(DragOut, AFileOfOtherExpertSettingsIsToldOfOnceTheDragIsOver) {
  // other.txt is encrypted under encryption 1 and harvest mode 1, then the settings go back to 0
  // for the drag.
  context().encryption = 1;
  context().harvestMode = 1;
  encrypt(folder_ / "other.txt", "made with other settings");
  context().encryption = 0;
  context().harvestMode = 0;
  VeltDragSource source(context(), true, &dialog());
  source.addEntry(folder_ / "other.txt", folder_);
  std::string question;
  on_next_modal<QMessageBox>([&](QMessageBox* box) {
    question = box->text().toStdString();
    box->button(QMessageBox::Yes)->click();
  });
  // Under the current settings the file yields no URL. The question box comes only after urls()
  // returns, hence the wait.
  EXPECT_TRUE(source.urls().empty());
  ASSERT_TRUE(wait_until([&] { return !question.empty(); }));
  EXPECT_EQ(question, "other.txt was encrypted with XChaCha20Poly1305, harvest mode pixelxor.");
  // Answering Yes leaves the context on the file's settings, 1 and 1.
  EXPECT_EQ(context().encryption, 1);
  EXPECT_EQ(context().harvestMode, 1);
}

TEST_F(DragOut, ADragOfManyFilesDecryptsThemAllAndLogsEachFileTogether) {
  // More files than file threads, and one among them that does not decrypt.
  fs::create_directories(folder_ / "many" / ".keypics");
  // Three times the file threads, so workers take several files each. Sizes grow by 100 bytes per
  // file, so they finish at different times.
  for (std::size_t file = 0; file < 3 * file_work_threads(); ++file)
    encrypt(folder_ / "many" / fmt::format("m{:02}.txt", file),
            fmt::format("plain {}\n", file) + std::string(file * 100, 'x'));
  const fs::path broken = folder_ / "many" / "m.broken";
  writeFile(broken, std::string(64, 'a'));
  const std::vector<fs::path> entries = collect_drag_entries(folder_, {"many"});
  VeltDragSource source(context(), true);
  for (const fs::path& entry : entries) source.addEntry(entry, folder_);

  BusRecorder recorder;
  const QList<QUrl> urls = source.urls();
  const std::vector<std::string> lines = logs(recorder.take(), "");

  ASSERT_EQ(urls.size(), 1);
  // The single URL is the delivered "many" folder itself.
  const fs::path many = urls[0].toLocalFile().toStdString();
  for (const auto& [path, plain] : plains_) {
    if (path.parent_path() != folder_ / "many") continue;
    EXPECT_EQ(readFile(many / path.filename()), plain) << path;
  }
  EXPECT_FALSE(fs::exists(many / broken.filename()));

  // One run of lines per file, in the order of the drag: the request, the
  // decryption's own lines, and the outcome.
  std::vector<std::vector<std::string>> runs;
  // Each request line opens a new run; lines before the first request belong to no run.
  for (const std::string& line : lines) {
    if (line.starts_with("VeltOleDataSource::")) runs.emplace_back();
    if (!runs.empty()) runs.back().push_back(line);
  }
  // entries[0] is the folder "many", so file lindex has its run at lindex - 1. Even with parallel
  // workers, a file's lines must come out together.
  ASSERT_EQ(runs.size(), entries.size() - 1);  // the folder asks for no contents
  for (std::size_t lindex = 1; lindex < entries.size(); ++lindex) {
    const std::vector<std::string>& run = runs[lindex - 1];
    const std::string entry = entries[lindex].string();
    // At least the request, the "Decrypting" line and the outcome line.
    ASSERT_GE(run.size(), 3u) << entry;
    EXPECT_EQ(
        run[0],
        fmt::format("VeltOleDataSource::OnRenderFileData(): request for cf_FILECONTENTS, lindex={}, tymed=1", lindex));
    EXPECT_EQ(run[1], fmt::format("Decrypting {}...", entry));
    EXPECT_EQ(run.back(), entries[lindex] == broken ? fmt::format("Decrypt of '{}' FAILED!", entry)
                                                    : fmt::format("Decrypted {}!", entry));
  }
}

// Canceled with the progress dialog's button (false) or the status line's
// (true).
class CanceledDragOut : public DragOut, public testing::WithParamInterface<bool> {};

TEST_P(CanceledDragOut, LeavesNoPlaintextHandsOverNothingAndCountsTheFilesLeftOut) {
  // true cancels with the status line's button, false with the progress dialog's.
  const bool fromStatusLine = GetParam();
  fs::create_directories(folder_ / "many" / ".keypics");
  const std::size_t files = 3 * file_work_threads();
  for (std::size_t file = 0; file < files; ++file)
    encrypt(folder_ / "many" / fmt::format("m{:02}.txt", file), fmt::format("plain {}\n", file));
  VeltDragSource source(context(), true, &dialog());
  for (const fs::path& entry : collect_drag_entries(folder_, {"many"})) source.addEntry(entry, folder_);

  // The files that start wait for the binding until the window, still
  // handling events, shows the progress and the user cancels.
  context().bindingsLock.lock();
  std::string progressText;
  bool statusLineCouldCancel = false;
  // Runs once the progress dialog is modal, while urls() is still making files.
  when_modal([&](QWidget* modal) {
    auto* progress = qobject_cast<QProgressDialog*>(modal);
    ASSERT_NE(progress, nullptr);
    progressText = progress->labelText().toStdString();
    if (fromStatusLine) {
      // Refreshed first, so the status line sees the running drag-out work and enables its Cancel.
      dialog().statusLine().refresh();
      statusLineCouldCancel = dialog().statusLine().cancelButton().isEnabled();
      dialog().statusLine().cancelButton().click();
    } else {
      // The progress dialog's only push button is its Cancel.
      progress->findChild<QPushButton*>()->click();
    }
    context().bindingsLock.unlock();
  });
  BusRecorder recorder;
  EXPECT_TRUE(source.urls().isEmpty());
  const std::vector<BusEvent> events = recorder.take();

  EXPECT_EQ(statusLineCouldCancel, fromStatusLine);
  // The expected total counts the stored sizes of the regular files in "many"; the .keypics entry
  // is skipped.
  std::uint64_t bytes = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / "many"))
    if (entry.is_regular_file()) bytes += entry.file_size();
  EXPECT_EQ(progressText,
            fmt::format("Decrypting for the drop: 0 of {} files, 0 bytes of {}", files, data_size_text(bytes)));
  // Only the files already started were made, and they are gone again.
  const std::size_t made = logs(events, "Decrypted ").size();
  // Only files a worker had already taken can finish, so at most one per thread.
  EXPECT_LE(made, file_work_threads());
  EXPECT_EQ(
      logs(events, "Drag out canceled"),
      (Texts{fmt::format("Drag out canceled after {} of {} files; those made were removed and nothing was handed over",
                         made, files)}));
  EXPECT_TRUE(fs::is_empty(context().handedOut.folder()));
  const auto made_count = static_cast<std::int64_t>(made);
  const auto file_count = static_cast<std::int64_t>(files);
  // For example, with 12 files of which 3 were made: {12, 0, 3, 0, 9}. Nothing ends up failed.
  EXPECT_EQ(drag_out_counts(), (std::vector<std::int64_t>{file_count, 0, made_count, 0, file_count - made_count}));
  // One "Cancelled" line for each file not made.
  EXPECT_EQ(logs(events, "Cancelled ").size(), files - made);

  // Asked again, the drag still hands over nothing and makes nothing.
  EXPECT_TRUE(source.urls().isEmpty());
  EXPECT_TRUE(logs(recorder.take(), "VeltOleDataSource::").empty());
}

// Names the two instances by where Cancel was clicked.
INSTANTIATE_TEST_SUITE_P(DragOut, CanceledDragOut, testing::Bool(), [](const testing::TestParamInfo<bool>& param) {
  return param.param ? "FromTheStatusLine" : "FromTheDialog";
});

// A large file streams into its place with its bytes counted as they
// pass, and the status line's Cancel stops it in the middle: nothing of its
// plaintext stays anywhere.
TEST_F(DragOut, ALargeFileStreamsOutAndACancelInTheMiddleLeavesNothing) {
  // 64 MiB (64 << 20 bytes), large enough that bytes are seen running well before the file is
  // done.
  const std::string large = patternBytes(std::size_t{64} << 20, 3);
  encrypt(folder_ / "large.bin", large);
  VeltDragSource source(context(), true, &dialog());
  source.addEntry(folder_ / "large.bin", folder_);

  std::uint64_t seenRunning = 0;
  // Fires every millisecond while urls() handles events. It cancels once, at the first sight of
  // running bytes; the seenRunning guard stops repeat clicks.
  QTimer looking;
  QObject::connect(&looking, &QTimer::timeout, [&] {
    const WorkCounts counts = context().progress.counts(WorkKind::DragOut);
    if (seenRunning > 0 || counts.bytesRunning == 0) return;
    seenRunning = counts.bytesRunning;
    dialog().statusLine().refresh();
    dialog().statusLine().cancelButton().click();
  });
  looking.start(1);
  BusRecorder recorder;
  EXPECT_TRUE(source.urls().isEmpty());
  looking.stop();
  const std::vector<BusEvent> events = recorder.take();

  EXPECT_GT(seenRunning, 0u);
  // Fewer running bytes than the file holds proves the cancel came in the middle.
  EXPECT_LT(seenRunning, fs::file_size(folder_ / "large.bin"));
  EXPECT_TRUE(fs::is_empty(context().handedOut.folder()));
  EXPECT_EQ(logs(events, "Cancelled "), (Texts{fmt::format("Cancelled {}", (folder_ / "large.bin").string())}));
  // No "Decrypted" line and no "Decrypt of ... FAILED" line.
  EXPECT_TRUE(logs(events, "Decrypt").size() == 1u) << "only the 'Decrypting' line";
  // One file queued and canceled; nothing is done or failed, and the running bytes go back to 0.
  EXPECT_EQ(drag_out_counts(), (std::vector<std::int64_t>{1, 0, 0, 0, 1}));
  EXPECT_EQ(context().progress.counts(WorkKind::DragOut).bytesRunning, 0u);
}

// The receiving side may ask again while the files are being made, for
// example at the drop; the desktop's drag code may let the drag go with
// deleteLater meanwhile or afterwards, and a next drag may start meanwhile.
TEST_F(DragOut, AHeldDragServesEveryRequestAndGoesOnlyWithTheNextDragOnceIdle) {
  fs::create_directories(folder_ / "many" / ".keypics");
  const std::size_t files = 3 * file_work_threads();
  for (std::size_t file = 0; file < files; ++file)
    encrypt(folder_ / "many" / fmt::format("m{:02}.txt", file), fmt::format("plain {}\n", file));
  // Each new source decrypts and reports to the dialog.
  const auto new_source = [&] { return std::make_unique<VeltDragSource>(context(), true, &dialog()); };
  HeldDrags drags;
  std::unique_ptr<VeltDragSource> data = new_source();
  for (const fs::path& entry : collect_drag_entries(folder_, {"many"})) data->addEntry(entry, folder_);
  VeltDragSource& source = *data;
  // HeldDrags takes ownership of the source; the reference `source` stays usable only while the
  // drag is held.
  QDrag& drag = drags.start(dialog(), std::move(data));
  // first becomes null once the held drag is really deleted.
  const QPointer<QDrag> first(&drag);

  // Keeps the files waiting so the callback below runs in the middle of the first urls().
  context().bindingsLock.lock();
  QList<QUrl> askedAgain;
  QPointer<QDrag> startedMeanwhile;
  // While the files are being made, the drag is scheduled for deletion and a second drag starts.
  // Fifty milliseconds later the files may go on, and the receiver asks again from inside the
  // first urls().
  when_modal([&](QWidget*) {
    drag.deleteLater();
    startedMeanwhile = &drags.start(dialog(), new_source());
    // A while later, when the window has handled the deletion.
    QTimer::singleShot(50, [&] {
      context().bindingsLock.unlock();
      askedAgain = source.urls();
    });
  });
  const QList<QUrl> urls = source.urls();
  ASSERT_EQ(urls.size(), 1);
  EXPECT_EQ(askedAgain, urls);
  const fs::path many = urls[0].toLocalFile().toStdString();
  // The delivered folder holds exactly the files, with the keypic folder left out.
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(many), fs::directory_iterator())), files);

  // Neither that deletion nor one after the requests takes the drag.
  drag.deleteLater();
  QTest::qWait(50);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(source.urls(), urls);
  // The next drag releases both earlier ones, now idle.
  drags.start(dialog(), new_source());
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(startedMeanwhile.isNull());
}

// Decrypted or as stored: each file is recorded as it was written, so the
// end of the program finds it unchanged and takes it.
TEST_F(DragOut, TheDeliveredFilesGoWhenTheProgramEnds) {
  std::vector<fs::path> deliveredFolders;
  // Runs once decrypting and once as stored. Both deliveries must go at the end.
  for (const bool decrypt : {true, false}) {
    VeltDragSource source(context(), decrypt);
    for (const fs::path& entry : tree_and_top()) source.addEntry(entry, folder_);
    const QList<QUrl> urls = source.urls();
    ASSERT_EQ(urls.size(), 2);
    deliveredFolders.push_back(fs::path(urls[0].toLocalFile().toStdString()).parent_path());
    ASSERT_TRUE(fs::exists(deliveredFolders.back() / "tree" / "sub" / "b.txt"));
  }
  // Ends the program; every delivered folder must be removed, leaving the handed-out folder empty.
  app_.reset();
  for (const fs::path& delivered : deliveredFolders) EXPECT_FALSE(fs::exists(delivered)) << delivered;
  EXPECT_TRUE(fs::is_empty(deliveredFolders.front().parent_path()));
}

// As stored, every file, broken.txt included, is copied byte for byte with its time cut to whole
// seconds. The keypic folder is left out.
TEST_F(DragOut, AnAsStoredDragDeliversTheStoredBytes) {
  VeltDragSource source(context(), false);
  for (const fs::path& entry : collect_drag_entries(folder_, {"tree"})) source.addEntry(entry, folder_);
  BusRecorder recorder;
  const QList<QUrl> urls = source.urls();
  ASSERT_EQ(urls.size(), 1);
  const fs::path tree = urls[0].toLocalFile().toStdString();
  for (const char* relative : {"a.txt", "sub/b.txt", "broken.txt"}) {
    EXPECT_EQ(readFile(tree / relative), readFile(folder_ / "tree" / relative)) << relative;
    EXPECT_EQ(fs::last_write_time(tree / relative), file_clock::from_sys(FractionalTimeSeconds)) << relative;
  }
  EXPECT_FALSE(fs::exists(tree / ".keypics"));
  // One "Copied" line per file.
  EXPECT_EQ(logs(recorder.take(), "Copied ").size(), 3u);
}

TEST_F(DragOut, NothingIsHandedOutThroughALinkThatLeavesTheDrive) {
  const fs::path outside = temp_.path() / "outside";
  fs::create_directory(outside);
  writeFile(outside / "secret.txt", "kept outside the drive");
  encrypt(outside / "sealed.txt", "sealed outside the drive");
  // Two file links and one folder link point outside the drive, and each must be refused.
  fs::create_symlink(outside / "secret.txt", folder_ / "secret.txt");
  fs::create_symlink(outside / "sealed.txt", folder_ / "sealed.txt");
  fs::create_directory_symlink(outside, folder_ / "elsewhere");
  fs::create_symlink("top.txt", folder_ / "alias.txt");  // stays inside: handed out

  // The refusal must hold both as stored and decrypted.
  for (const bool decrypting : {false, true}) {
    VeltDragSource source(context(), decrypting);
    for (const fs::path& entry : collect_drag_entries(folder_, {"secret.txt", "sealed.txt", "elsewhere", "alias.txt"}))
      source.addEntry(entry, folder_);
    BusRecorder recorder;
    const QList<QUrl> urls = source.urls();
    const std::vector<BusEvent> events = recorder.take();
    ASSERT_EQ(urls.size(), 1) << decrypting;
    // The link inside the drive is delivered under the link's own name, holding the content of
    // top.txt.
    const fs::path alias = urls[0].toLocalFile().toStdString();
    EXPECT_EQ(alias.filename(), "alias.txt");
    EXPECT_EQ(readFile(alias), decrypting ? "top" : readFile(folder_ / "top.txt"));
    const std::vector<std::string> refusals = logs(events, "ERROR: ");
    // Each outside link gets exactly one refusal line per drag.
    for (const char* name : {"secret.txt", "sealed.txt", "elsewhere"})
      EXPECT_EQ(std::count_if(refusals.begin(), refusals.end(),
                              [&](const std::string& line) {
                                return line.starts_with(
                                    fmt::format("ERROR: {} leads out of the drive", (folder_ / name).string()));
                              }),
                1)
          << name << " " << decrypting;
  }
}

// Drags out of the file view, started with the mouse on a selected row.
// The offscreen desktop ends every drag at once without a drop.
class DragFromFileView : public DragOut {
 protected:
  // Waits for the home's listing before inserting top.txt, which goes to the top row. Then every
  // row is selected.
  void SetUp() override {
    DragOut::SetUp();
    ASSERT_TRUE(wait_until([&] { return file_rows() == 1; }));
    dialog().InsertFileItem(describe_entry(folder_ / "top.txt", false));
    dialog().show();
    view().selectAll();
  }

  QAbstractItemView& view() const { return *dialog().fileView().currentView(); }

  // Presses the button (on the first row unless told) and moves on until
  // the drag distance is reached; returns the log lines published
  // meanwhile. A drag takes the button's release for itself.
  std::vector<std::string> drag(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                std::optional<QPoint> at = std::nullopt) {
    QWidget& viewport = *view().viewport();
    // Without a point, the press lands on the center of the first row.
    const QPoint start = at.value_or(view().visualRect(view().model()->index(0, 0)).center());
    // near falls one pixel short of the drag distance and end reaches it, so the drag starts only
    // on the second move.
    const QPoint near = start + QPoint(QApplication::startDragDistance() - 1, 0);
    const QPoint end = start + QPoint(QApplication::startDragDistance(), 0);
    BusRecorder recorder;
    // The press carries no modifiers, so only the moves' modifiers (such as Shift) choose the kind
    // of drag.
    QMouseEvent press(QEvent::MouseButtonPress, start, viewport.mapToGlobal(start), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&viewport, &press);
    for (const QPoint& point : {near, end}) {
      QMouseEvent move(QEvent::MouseMove, point, viewport.mapToGlobal(point), Qt::NoButton, button, modifiers);
      QCoreApplication::sendEvent(&viewport, &move);
    }
    return logs(recorder.take(), "");
  }
};

// Left starts the decrypting drag. Right or Shift with left starts the drag as stored. The
// offscreen desktop then reports each as canceled.
TEST_F(DragFromFileView, TheButtonsChooseTheDrag) {
  const std::string full = "OnLvnBeginXDragFileView(): FULL files/folders=6";
  const std::string cancelled = "VeltDlg::OnLvnBeginXDragFileView(): drop was canceled or errored out!";
  EXPECT_EQ(drag(Qt::LeftButton, Qt::NoModifier), (Texts{"OnLvnBeginDragFileView()!", full, cancelled}));
  EXPECT_EQ(drag(Qt::RightButton, Qt::NoModifier), (Texts{"OnLvnBeginRDragFileView()!", full, cancelled}));
  EXPECT_EQ(drag(Qt::LeftButton, Qt::ShiftModifier), (Texts{"OnLvnBeginRDragFileView()!", full, cancelled}));

  // Without a binding only the drag as stored starts; the refused one
  // offers to bind.
  bind_home(-seconds(1));
  std::string offer;
  // The offer to bind is rejected so no binding is made.
  on_next_modal<QMessageBox>([&](QMessageBox* box) {
    offer = box->text().toStdString();
    box->reject();
  });
  EXPECT_EQ(drag(Qt::LeftButton, Qt::NoModifier),
            (Texts{"OnLvnBeginDragFileView()!", "ERROR: no valid binding would be available on drop!"}));
  ASSERT_TRUE(wait_until([&] { return !offer.empty(); }));
  EXPECT_EQ(offer, "No valid binding for this folder: nothing can be dragged out decrypted.");
  // The as-stored drag needs no binding, so it still runs.
  EXPECT_EQ(drag(Qt::RightButton, Qt::NoModifier), (Texts{"OnLvnBeginRDragFileView()!", full, cancelled}));

  // A press beside the rows starts no drag.
  EXPECT_TRUE(drag(Qt::RightButton, Qt::NoModifier, view().viewport()->rect().bottomRight() - QPoint(30, 0)).empty());
}

TEST_F(DragFromFileView, ARowWhoseNameIsNotUtf8IsDraggedOutByItsBytes) {
  // \xe9 alone is not valid UTF-8, so the name exists only as bytes.
  const std::string name = "caf\xe9.txt";
  encrypt(folder_ / name, "plain words under a Latin-1 name\n");
  dialog().InsertFileItem(describe_entry(folder_ / name, false));
  // The new row is at the top, so only it is selected.
  view().selectionModel()->select(view().model()->index(0, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The selection reports the raw bytes of the name.
  EXPECT_EQ(dialog().fileView().selectedNames(), Texts{name});
  EXPECT_EQ(drag(Qt::LeftButton, Qt::NoModifier),
            (Texts{"OnLvnBeginDragFileView()!", "OnLvnBeginXDragFileView(): FULL files/folders=1",
                   "VeltDlg::OnLvnBeginXDragFileView(): drop was canceled or errored out!"}));

  // The receiving side finds the plain file under the URL it is given.
  VeltDragSource source(context(), true);
  for (const fs::path& entry : collect_drag_entries(folder_, {name})) source.addEntry(entry, folder_);
  const QList<QUrl> urls = source.urls();
  ASSERT_EQ(urls.size(), 1);
  // The path is percent-decoded from its fully encoded form, so the name's raw bytes come back.
  const fs::path delivered = QByteArray::fromPercentEncoding(urls[0].path(QUrl::FullyEncoded).toLatin1()).toStdString();
  EXPECT_EQ(delivered.filename(), name);
  EXPECT_EQ(readFile(delivered), plains_.at(folder_ / name));
}

TEST_F(DragFromFileView, ARightButtonDragShowsNoMenu) {
  // As the desktop delivers the mouse: the menu is asked for as the right
  // button goes down.
  QWindow& window = *dialog().windowHandle();
  // Window coordinates are the dialog's own, since the dialog is the window.
  const QPoint row = view().viewport()->mapTo(&dialog(), view().visualRect(view().model()->index(0, 0)).center());
  const QPoint away = row + QPoint(QApplication::startDragDistance() + 5, 0);
  bool menuShown = false;
  QTimer closer;
  // Polls every 5 ms and closes any popup that opens, noting that one was shown.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      menuShown = true;
      popup->close();
    }
  });
  closer.start(5);
  BusRecorder recorder;
  QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, row);
  QTest::mouseMove(&window, away);
  QTest::mouseRelease(&window, Qt::RightButton, Qt::NoModifier, away);
  // Gives any late menu time to open before the check.
  QTest::qWait(100);
  EXPECT_FALSE(menuShown);
  // The prefix leaves out the canceled line, which starts with "VeltDlg::".
  EXPECT_EQ(logs(recorder.take(), "OnLvnBegin"),
            (Texts{"OnLvnBeginRDragFileView()!", "OnLvnBeginXDragFileView(): FULL files/folders=6"}));
}

TEST_F(DragFromFileView, AClickedRowIsDraggedWholeInEveryForm) {
  // The row at the top is "top.txt", inserted last.
  for (const std::int32_t mode : {FileView::IconMode, FileView::ListMode, FileView::DetailsMode}) {
    dialog().SetViewMode(mode);
    view().clearSelection();
    QWidget& viewport = *view().viewport();
    const QPoint row = view().visualRect(view().model()->index(0, 0)).center();
    QTest::mouseClick(&viewport, Qt::LeftButton, Qt::NoModifier, row);
    EXPECT_EQ(dialog().fileView().selectedNames(), Texts{"top.txt"}) << mode;
    EXPECT_EQ(drag(Qt::RightButton, Qt::NoModifier),
              (Texts{"OnLvnBeginRDragFileView()!", "OnLvnBeginXDragFileView(): FULL files/folders=1",
                     "VeltDlg::OnLvnBeginXDragFileView(): drop was canceled or errored out!"}))
        << mode;
  }
}

}  // namespace
}  // namespace morva::test
