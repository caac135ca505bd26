#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <string>

#include "services/bindings.h"
#include "services/settings.h"
#include "test_pictures.h"
#include "ui_fixture.h"

namespace morva::test {
namespace {

namespace fs = std::filesystem;

// Takes the URLs that the program hands to the desktop.
class DesktopStandIn : public QObject {
  Q_OBJECT

 public:
  DesktopStandIn() { QDesktopServices::setUrlHandler("file", this, "open"); }
  ~DesktopStandIn() override { QDesktopServices::unsetUrlHandler("file"); }

  std::vector<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

class OpenItem : public UiTest {
 protected:
  // Few keys, so that a small keypic serves and each file is quick.
  OpenItem() : savedKeyPoolSize_(keyPoolSize.exchange(16)) {}
  ~OpenItem() override { keyPoolSize = savedKeyPoolSize_; }

  void SetUp() override {
    fs::create_directories(home() / ".keypics");
    writeNoisyPpm(home() / ".keypics" / "key.ppm", 200, 200);
    make_drive_folder("inner");
    start_and_open_home(1);
    folder_ = fs::current_path().string();
  }

  void bind_home() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    bind_folder(context(), folder_, "key.ppm", "246810",
                std::chrono::duration_cast<std::chrono::seconds>(now).count() + 600);
  }

  // Encrypts a file into the home folder the way a drop does.
  void encrypt_into_home(const std::string& name, const std::string& content) {
    const fs::path plain = temp_.path() / name;
    writeFile(plain, content);
    rms::publish_group({rms::Event("EncryptUnknownSrc", plain.string()), rms::Event("EncryptUnknownDst", folder_)});
    ASSERT_TRUE(
        wait_until([&] { return file_rows() == 2 || log_text().find("exception") != std::string::npos; }, 120000));
    ASSERT_EQ(file_rows(), 2) << log_text();
    ASSERT_TRUE(fs::exists(home() / name));
    ASSERT_NE(readFile(home() / name), content);
  }

  fs::path copy_folder() const { return temp_.path() / ("MorvaDrive-" + std::to_string(::geteuid())); }

  const std::int32_t savedKeyPoolSize_;
  std::string folder_;
};

TEST_F(OpenItem, WithoutABindingNothingIsDecrypted) {
  writeFile(home() / "secret.txt", "0123456789abcdef0123456789abcdef not really encrypted");
  DesktopStandIn desktop;
  dialog().OpenItem("secret.txt");
  EXPECT_TRUE(wait_for_log("ERROR: no valid binding available for decrypt!"));
  EXPECT_FALSE(fs::exists(copy_folder() / "secret.txt"));
  EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(OpenItem, AFileIsDecryptedIntoThisUsersPrivateFolderAndHandedToTheDesktop) {
  bind_home();
  const std::string content = "the plan, in plain words\n";
  encrypt_into_home("plan.txt", content);

  DesktopStandIn desktop;
  ::umask(0);
  dialog().OpenItem("plan.txt");
  const fs::path source = fs::path(folder_) / "plan.txt";
  const fs::path copy = copy_folder() / "plan.txt";
  EXPECT_TRUE(wait_for_log(fmt::format("Decrypted {} -> {}!", source.string(), copy.string())));
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(readFile(copy), content);
  EXPECT_EQ(mode_of(copy_folder()), 0700u);
  EXPECT_EQ(mode_of(copy), 0600u);
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(QString::fromStdString(copy.string())));

  // Opening it again writes the copy anew.
  writeFile(copy, "changed by the user");
  dialog().OpenItem("plan.txt");
  EXPECT_EQ(readFile(copy), content);
  EXPECT_EQ(desktop.opened.size(), 2u);
}

TEST_F(OpenItem, NamesThatAreNotUtf8AreEncryptedAndOpenedByTheirBytes) {
  bind_home();
  const std::string name = "caf\xe9.txt";
  const std::string content = "plain words under a Latin-1 name\n";
  encrypt_into_home(name, content);

  // The row at the top is the new file's.
  FileView& view = dialog().fileView();
  view.currentView()->selectionModel()->select(file_model().index(0, NameColumn),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  DesktopStandIn desktop;
  emit view.openRequested();
  const fs::path copy = copy_folder() / name;
  ASSERT_EQ(desktop.opened.size(), 1u) << log_text();
  EXPECT_EQ(QByteArray::fromPercentEncoding(desktop.opened[0].path(QUrl::FullyEncoded).toLatin1()).toStdString(),
            copy.string());
  EXPECT_EQ(readFile(copy), content);

  // A folder of such names comes in whole.
  const fs::path folder = temp_.path() / "dir\xe9";
  fs::create_directories(folder);
  writeFile(folder / name, content);
  rms::publish_group({rms::Event("EncryptUnknownSrc", folder.string()), rms::Event("EncryptUnknownDst", folder_)});
  const fs::path encrypted = home() / "dir\xe9" / name;
  ASSERT_TRUE(wait_until([&] { return fs::exists(encrypted) && fs::file_size(encrypted) > content.size(); }, 120000))
      << log_text();
  EXPECT_NE(readFile(encrypted), content);
}

TEST_F(OpenItem, AFileThatDoesNotDecryptIsReported) {
  bind_home();
  writeFile(home() / "broken.txt", std::string(64, 'a'));
  DesktopStandIn desktop;
  dialog().OpenItem("broken.txt");
  EXPECT_TRUE(wait_for_log(fmt::format("Decrypt of {} FAILED!", (fs::path(folder_) / "broken.txt").string())));
  EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(OpenItem, AFolderIsOpenedInTheWindow) {
  BusRecorder recorder;
  dialog().OpenItem("inner");
  const fs::path inner = fs::path(folder_) / "inner";
  EXPECT_EQ(dialog().windowTitle(), "MORVA\u2122 Drive: [inner]");
  EXPECT_TRUE(wait_for_log(fmt::format("OPENing {}, rel=inner, cwd={}", inner.string(), folder_)));
  const std::vector<BusEvent> opened = recorder.take("FolderOpen");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(std::get<std::string>(opened[0].value), inner.string());
  EXPECT_TRUE(wait_until([&] { return file_rows() == 0; }));
}

TEST_F(OpenItem, DoubleClickOpensTheFirstSelectedRow) {
  writeFile(home() / "z.txt", "z");
  dialog().InsertFileItem(describe_entry(home() / "z.txt", false));
  FileView& view = dialog().fileView();
  BusRecorder recorder;
  emit view.openRequested();
  EXPECT_TRUE(recorder.take("FolderOpen").empty());

  // Rows: "z.txt", "inner"; both selected, the first in row order opens.
  view.currentView()->selectAll();
  emit view.openRequested();
  EXPECT_TRUE(wait_for_log("ERROR: no valid binding available for decrypt!"));
  EXPECT_TRUE(recorder.take("FolderOpen").empty());
}

}  // namespace
}  // namespace morva::test

#include "open_item_test.moc"
