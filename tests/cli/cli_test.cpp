// morvakey end to end: exit statuses, messages, files and pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>

#include "test_pictures.h"

namespace morva {
namespace {

// What one shell command line left: status is -1 when the shell did not exit normally, for example
// when it was killed by a signal.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs a shell command line in which $CLI names morvakey.
Result run(const test::TempDir& dir, const std::string& commandLine) {
  // The redirections attach to the last command of the line, so in a pipeline only that command's
  // stdout and stderr reach .out and .err in the temporary folder.
  const std::string script = "cd '" + dir.path().string() + "' && CLI='" MORVA_CLI_PATH "' && " + commandLine + " >'" +
                             (dir / ".out") + "' 2>'" + (dir / ".err") + "'";
  // std::system returns a wait status, so the exit code is taken with WIFEXITED and WEXITSTATUS.
  const int raw = std::system(script.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::readFile(dir / ".out"), test::readFile(dir / ".err")};
}

// Two keys that differ only in their first two hex digits; sealing with one and opening with the
// other must fail the MAC check.
const std::string kKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kOtherKey = "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// --help exits 0 with the usage on stdout, while a bare call exits 2 with the usage on stderr.
TEST(Cli, HelpVersionAndUsage) {
  test::TempDir dir;
  const Result help = run(dir, "$CLI --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: morvakey"), std::string::npos);
  // Anywhere on the line, as --help: nothing else is read, nothing is run.
  const Result version = run(dir, "$CLI -k 00 -e --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "morvakey " MORVA_PROJECT_VERSION "\n");
  const Result bare = run(dir, "$CLI");
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("Usage: morvakey"), std::string::npos);
}

// An unknown switch and an input that cannot be opened both exit 1 with a single "morvakey: " line
// on stderr; the second carries the system's error text.
TEST(Cli, ErrorsGoToStandardErrorWithFailureStatus) {
  test::TempDir dir;
  const Result bad = run(dir, "$CLI -q x y");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "morvakey: Bad switch: -q\n");
  const Result missing = run(dir, "$CLI -k " + kKey + " -e -ff -t absent -u out");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "morvakey: Unable to open absent: No such file or directory\n");
}

// Each cipher choice (a, x, ax) round-trips 70000 bytes; opening with the other key exits 1 with
// the MAC message and leaves no output file at all.
TEST(Cli, FilesRoundTripAndWrongKeyWritesNothing) {
  test::TempDir dir;
  const std::string plaintext = test::patternBytes(70000);
  test::writeFile(dir / "notes", plaintext);
  for (const std::string cipher : {"a", "x", "ax"}) {
    SCOPED_TRACE(cipher);
    ASSERT_EQ(run(dir, "$CLI -k " + kKey + " -c " + cipher + " -e -ff -t notes -u notes.enc").status, 0);
    ASSERT_EQ(run(dir, "$CLI -k " + kKey + " -c " + cipher + " -d -ff -t notes.enc -u notes.back").status, 0);
    EXPECT_EQ(test::readFile(dir / "notes.back"), plaintext);

    const Result refused = run(dir, "$CLI -k " + kOtherKey + " -c " + cipher + " -d -ff -t notes.enc -u wrong");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "morvakey: HashVerificationFilter: message hash or MAC not valid\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "wrong"));
  }
}

// base64 -w0 makes the payload one text line, which passes through two morvakey processes using
// -01; head -n1 and base64 -d then restore the original bytes.
TEST(Cli, StandardStreamsWorkInPipes) {
  test::TempDir dir;
  test::writeFile(dir / "notes", test::patternBytes(5000));
  for (const std::string cipher : {"a", "x", "ax"}) {
    const Result piped = run(dir, "base64 -w0 notes | $CLI -k " + kKey + " -c " + cipher + " -e -01 | $CLI -k " + kKey +
                                      " -c " + cipher + " -d -01 | head -n1 | base64 -d");
    // The shell gives the status of the last command, base64 -d, so a morvakey failure earlier in
    // the pipe shows up as a wrong output.
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, test::readFile(dir / "notes")) << cipher;
  }
}

// A noisy PPM and its JPEG from cjpeg are each used as keypic, for 2 × 6 × 3 = 36 round trips;
// each seal's report must name a pool of 16 AES-256 keys, taken from "-o 16".
TEST(Cli, KeypicAndPinEncryptAndDecryptInEveryModeAndCipher) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 400, 300, 7);
  ASSERT_EQ(run(dir, "cjpeg -quality 92 -outfile key.jpg key.ppm").status, 0);
  const std::string plaintext = test::patternBytes(20000, 3);
  test::writeFile(dir / "notes", plaintext);
  for (const std::string keypic : {"key.ppm", "key.jpg"}) {
    for (const std::string mode : {"lowxor", "pixelxor", "lowmerge", "product", "colorcode", "simplepix"}) {
      for (const std::string cipher : {"a", "x", "ax"}) {
        SCOPED_TRACE(keypic + " " + mode + " " + cipher);
        // Sealing and opening share these options, differing only in -e or -d and the file names,
        // so any difference in derived keys fails the round trip.
        const std::string options = " -p 123456 -m " + mode + " -c " + cipher + " -o 16 ";
        const Result sealed = run(dir, "$CLI" + options + "-e -ff -t notes -u notes.enc " + keypic);
        ASSERT_EQ(sealed.status, 0) << sealed.err;
        EXPECT_NE(sealed.err.find("Reap=16 AES-256 keys"), std::string::npos);
        const Result opened = run(dir, "$CLI" + options + "-d -ff -t notes.enc -u notes.back " + keypic);
        ASSERT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(test::readFile(dir / "notes.back"), plaintext);
      }
    }
  }
}

// One seal with PIN 123456, key.ppm, the default mode and cipher, and -o 16; each variant changes
// exactly one of these and must fail the MAC check without writing notes.back.
TEST(Cli, AnythingDifferentFromTheEncryptionIsRefused) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 400, 300, 7);
  test::writeNoisyPpm(dir / "other.ppm", 400, 300, 8);
  test::writeFile(dir / "notes", "private notes");
  ASSERT_EQ(run(dir, "$CLI -p 123456 -o 16 -e -ff -t notes -u notes.enc key.ppm").status, 0);
  const std::string variants[] = {
      "-p 123457 -o 16 key.ppm",             // PIN
      "-p 123456 -o 16 other.ppm",           // keypic
      "-p 123456 -o 16 -m product key.ppm",  // mode
      "-p 123456 -o 32 key.ppm",             // pool size, so another key index
      "-p 123456 -o 16 -c x key.ppm",        // cipher
  };
  for (const std::string& variant : variants) {
    const Result refused = run(dir, "$CLI " + variant + " -d -ff -t notes.enc -u notes.back");
    EXPECT_EQ(refused.status, 1) << variant;
    EXPECT_NE(refused.err.find("morvakey: HashVerificationFilter: message hash or MAC not valid"), std::string::npos)
        << variant << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.back")) << variant;
  }
}

// A '*' given to -m asks for a survey: a table on stderr naming every mode, such as simplepix,
// with status 0. A '*' PIN combined with -e must exit 1 and create no output.
TEST(Cli, SurveysPrintTablesButNeverEncrypt) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 200, 200, 9);
  const Result modes = run(dir, "$CLI -p 123456 -m '*' -o 4 key.ppm");
  EXPECT_EQ(modes.status, 0);
  EXPECT_NE(modes.err.find(" simplepix "), std::string::npos);
  const Result refused = run(dir, "$CLI -p '*' -o 4 -e -ff -t key.ppm -u out key.ppm");
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// MORVAKEY_PIN and MORVAKEY_KEY stand in for -p and -k. In the third case the opening succeeds
// despite another key in MORVAKEY_KEY, because -p is given; in the fourth, sealing with -k ignores
// MORVAKEY_PIN.
TEST(Cli, PinAndKeyComeFromTheEnvironmentWhenNotOnTheCommandLine) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 400, 300, 7);
  test::writeFile(dir / "notes", "private notes");
  struct Case {
    std::string sealing;  // with $CLI, before "-e -ff -t notes -u sealed"
    std::string opening;  // with $CLI, before "-d -ff -t sealed -u opened"
  };
  const Case cases[] = {
      {"MORVAKEY_PIN=482913 $CLI -o 16 key.ppm", "$CLI -p 482913 -o 16 key.ppm"},
      {"MORVAKEY_KEY=" + kKey + " $CLI", "$CLI -k " + kKey},
      // What the command line gives wins over the environment.
      {"MORVAKEY_PIN=111111 $CLI -p 482913 -o 16 key.ppm",
       "MORVAKEY_KEY=" + kOtherKey + " $CLI -p 482913 -o 16 key.ppm"},
      {"MORVAKEY_PIN=111111 $CLI -k " + kKey, "$CLI -k " + kKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sealing);
    // Cleared each round, so a file left by the previous case cannot satisfy this case's check.
    std::filesystem::remove(dir / "opened");
    const Result sealed = run(dir, c.sealing + " -e -ff -t notes -u sealed");
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    const Result opened = run(dir, c.opening + " -d -ff -t sealed -u opened");
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(test::readFile(dir / "opened"), "private notes");
  }
}

// The report's PIN line shows the PIN where the caller already showed it, on
// the command line; from the environment (or the prompt, below) it is masked.
TEST(Cli, TheReportShowsThePinOnlyWhenTheCommandLineGaveIt) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 200, 200, 7);
  // Each expected line is searched with its newlines, so it must be a whole report line; for
  // "abc987654" the letters are dropped, leaving 9,8,7,6,5,4 in the digit list.
  const struct {
    std::string command;
    std::string line;
  } cases[] = {
      {"$CLI -p 123456 -o 4 key.ppm", "\nPIN*=123456 => 1,2,3,4,5,6\n"},
      {"$CLI -p abc987654 -o 4 key.ppm", "\nPIN*=abc987654 => 9,8,7,6,5,4\n"},
      {"MORVAKEY_PIN=123456 $CLI -o 4 key.ppm", "\nPIN*=****** => *,*,*,*,*,*\n"},
  };
  for (const auto& c : cases) {
    const Result report = run(dir, c.command);
    EXPECT_EQ(report.status, 0) << c.command << report.err;
    EXPECT_NE(report.err.find(c.line), std::string::npos) << c.command << report.err;
  }
}

// The output takes its name by a rename over whatever has it: never over the
// input, by whatever name, which a mistyped PIN would lose, nor over
// anything that is not a regular file.
TEST(Cli, AnOutputThatIsTheInputOrNoRegularFileIsRefused) {
  test::TempDir dir;
  test::writeFile(dir / "notes", "private notes");
  // A real sealed file is made first, so the decrypt cases have a valid input, and its bytes are
  // kept to check it survives.
  ASSERT_EQ(run(dir, "$CLI -k " + kKey + " -e -ff -t notes -u sealed").status, 0);
  const std::string sealed = test::readFile(dir / "sealed");
  // Adds a symlink to notes, a hard link to sealed, a FIFO and a folder, each as an output that
  // must be refused.
  ASSERT_EQ(run(dir, "ln -s notes notes-link && ln sealed sealed-too && mkfifo pipe && mkdir folder").status, 0);
  const std::string same = "is the input";
  const std::string notRegular = "exists and is not a regular file; nothing is written over it\n";
  const struct {
    std::string arguments;
    std::string refusal;
  } cases[] = {
      {"-e -ff -t notes -u notes", "the output notes " + same + " notes;"},
      {"-e -ff -t notes -u ./notes-link", "the output ./notes-link " + same + " notes;"},
      {"-d -ff -t sealed -u sealed-too", "the output sealed-too " + same + " sealed;"},
      {"-e -ff -t notes -u pipe", "the output pipe " + notRegular},
      {"-d -ff -t sealed -u folder", "the output folder " + notRegular},
  };
  // The refusals name both the output as given and the input, so the check finds that a symlink or
  // a hard link leads to the input file even under another name.
  for (const auto& c : cases) {
    const Result refused = run(dir, "$CLI -k " + kKey + " " + c.arguments);
    EXPECT_EQ(refused.status, 1) << c.arguments;
    EXPECT_TRUE(refused.err.starts_with("morvakey: " + c.refusal)) << c.arguments << ": " << refused.err;
  }
  // After all refusals the inputs keep their bytes, and the FIFO and the symlink are still there,
  // not replaced.
  EXPECT_EQ(test::readFile(dir / "notes"), "private notes");
  EXPECT_EQ(test::readFile(dir / "sealed"), sealed);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "notes-link"));
}

// "-p -" asks for the PIN on a terminal; setsid -w starts a new session with none, so morvakey
// must exit 1 with this message before creating sealed.
TEST(Cli, AskingForThePinNeedsATerminal) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 400, 300, 7);
  test::writeFile(dir / "notes", "private notes");
  // A new session has no controlling terminal.
  const Result refused = run(dir, "setsid -w $CLI -p - -o 16 -e -ff -t notes -u sealed key.ppm");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "morvakey: -p -: no terminal to ask for the PIN on; set MORVAKEY_PIN instead\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "sealed"));
}

// What the terminal shows until it shows `until`, or until the time is up.
std::string shownUntil(int terminal, const std::string& until, std::chrono::milliseconds patience) {
  // Polls in 50 ms steps, so the deadline is checked even when nothing arrives; a failed or empty
  // read ends the wait early.
  std::string shown;
  const auto end = std::chrono::steady_clock::now() + patience;
  while (shown.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    char bytes[256];
    const ssize_t got = ::read(terminal, bytes, sizeof bytes);
    if (got <= 0) break;
    shown.append(bytes, static_cast<std::size_t>(got));
  }
  return shown;
}

// False when ECHO is off, and also when tcgetattr fails, for example on a descriptor that is not a
// terminal.
bool echoes(int terminal) {
  termios settings{};
  return ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

// morvakey on a terminal of its own, asked for the PIN: it is answered, or
// the program is interrupted at the prompt.
TEST(Cli, TheAskedPinIsNotEchoedAndTheTerminalIsRestored) {
  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 400, 300, 7);
  test::writeFile(dir / "notes", "private notes");
  // Run twice, once answered with a PIN and once interrupted at the prompt; both times echo must
  // be off while the prompt waits and back on once the child has ended.
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "interrupted");
    int master = -1;
    int slave = -1;
    // The parent keeps the slave end open, so it can read the terminal settings after the child
    // has exited.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(echoes(slave));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, login_tty makes the slave its controlling terminal and standard streams; exit
    // 126 marks a setup failure and 127 an exec failure; SIGINT is reset to default so an
    // inherited ignore does not hide the interrupt.
    if (child == 0) {
      ::close(master);
      if (::login_tty(slave) != 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(126);
      // The harvest report shows the PIN: it goes to a file, not to the terminal.
      const int report = ::open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(report, STDERR_FILENO);
      ::signal(SIGINT, SIG_DFL);
      ::execl(MORVA_CLI_PATH, "morvakey", "-p", "-", "-o", "16", "-e", "-ff", "-t", "notes", "-u", "sealed", "key.ppm",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up to 30 s for the prompt to appear; by then echo must already be off.
    std::string shown = shownUntil(master, "PIN: ", std::chrono::seconds(30));
    ASSERT_NE(shown.find("PIN: "), std::string::npos) << shown;
    EXPECT_FALSE(echoes(slave));
    if (answered) {
      // Seven bytes: the six digits and the newline.
      ASSERT_EQ(::write(master, "482913\n", 7), 7);
    } else {
      ::kill(child, SIGINT);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // 200 more milliseconds collect whatever the child printed before exiting, so the check that
    // the PIN never appears covers the whole session.
    shown += shownUntil(master, "never", std::chrono::milliseconds(200));
    EXPECT_TRUE(echoes(slave));
    EXPECT_EQ(shown.find("482913"), std::string::npos) << shown;
    if (answered) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::readFile(dir / ".err");
      // Typed unseen, so not shown in the report either.
      EXPECT_NE(test::readFile(dir / ".err").find("\nPIN*=****** => *,*,*,*,*,*\n"), std::string::npos);
      // Opening with the same PIN given on the command line proves the typed PIN was the one used
      // for sealing.
      EXPECT_EQ(run(dir, "$CLI -p 482913 -o 16 -d -ff -t sealed -u opened key.ppm").status, 0);
      EXPECT_EQ(test::readFile(dir / "opened"), "private notes");
    } else {
      // Killed by SIGINT itself rather than exiting on it.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    }
    ::close(master);
    ::close(slave);
  }
}

}  // namespace
}  // namespace morva
