#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "TQFoundation/Platform/Base/URL.h"
#include "TQFoundation/Platform/Files/NSFileManager.h"
#include "TQFoundation/Platform/Folders/Directories.h"
#include "tests/support/TemporaryFolder.h"

namespace tq::tests {
namespace {

namespace fs = std::filesystem;

// Within a file system and across two.
class MoveItem : public testing::TestWithParam<const char*> {
 protected:
  TemporaryFolder source_;
  TemporaryFolder target_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Volumes, MoveItem, testing::Values("/tmp", "/dev/shm"),
                         [](const auto& where) { return where.param[1] == 't' ? "Same" : "Other"; });

TEST_P(MoveItem, MovesTheBytesAndLeavesWhateverIsInTheWayAsItIs) {
  fs::create_directory(target_ / "folder");
  fs::create_symlink(target_ / "nowhere", target_ / "dangling");
  writeFile(target_ / "file", "old");
  const std::string bytes(3'000'000, 'm');
  writeFile(source_ / "a", bytes);
  for (const std::string name : {"folder", "dangling", "file", "no/b"}) {
    const auto error = NSFileManager::moveItem(source_ / "a", target_ / name);
    ASSERT_TRUE(error) << name;
    EXPECT_EQ(error->code, name == "no/b" ? NSFileNoSuchFileError : NSFileWriteFileExistsError) << name;
  }
  EXPECT_EQ(readFile(target_ / "file"), "old");
  EXPECT_FALSE(fs::exists(target_ / "nowhere"));
  EXPECT_EQ(NSFileManager::moveItem(source_ / "a", target_ / "b"), std::nullopt);
  EXPECT_EQ(readFile(target_ / "b"), bytes);
  EXPECT_EQ(target_.files(), 3);
  EXPECT_EQ(source_.files(), 0);
}

TEST_P(MoveItem, OfManyRacersExactlyOneWins) {
  constexpr int kRacers = 8;
  constexpr int kRounds = 100;
  std::atomic<int> wins = 0;
  std::barrier start(kRacers);
  std::vector<std::thread> racers;
  for (int racer = 0; racer < kRacers; ++racer) {
    racers.emplace_back([&, own = source_ / std::to_string(racer)] {
      for (int round = 0; round < kRounds; ++round) {
        writeFile(own, "mine");
        start.arrive_and_wait();
        if (!NSFileManager::moveItem(own, target_ / std::to_string(round))) ++wins;
      }
    });
  }
  for (auto& racer : racers) racer.join();
  EXPECT_EQ(wins, kRounds);
  EXPECT_EQ(target_.files(), kRounds);
}

TEST(MoveItemAcrossFileSystems, KeepsTheModeAndRefusesWhatIsNoRegularFile) {
  const TemporaryFolder source, target("/dev/shm");
  writeFile(source / "secret", "mine");
  fs::permissions(source / "secret", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(NSFileManager::moveItem(source / "secret", target / "secret"), std::nullopt);
  EXPECT_EQ(fs::status(target / "secret").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(target / "secret", source / "link");
  ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
  for (const char* const name : {"link", "pipe"}) {
    EXPECT_TRUE(NSFileManager::moveItem(source / name, target / name)) << name;
    EXPECT_TRUE(fs::symlink_status(source / name).type() != fs::file_type::not_found) << name;
  }
  EXPECT_EQ(target.files(), 1);
}

TEST(MoveItemOnAFullDisk, FailsAndLeavesTheFileWhereItWas) {
  const TemporaryFolder source;
  const TemporaryFolder target;
  if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=1m x " + target.path().string()).c_str()) != 0)
    GTEST_SKIP() << "needs the right to mount a small tmpfs";
  writeFile(source / "a", std::string(2'000'000, 'f'));
  const auto error = NSFileManager::moveItem(source / "a", target / "a");
  EXPECT_EQ(target.files(), 0);
  EXPECT_EQ(std::system(("umount " + target.path().string()).c_str()), 0);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, NSFileWriteOutOfSpaceError);
  EXPECT_EQ(fs::file_size(source / "a"), 2'000'000U);
}

TEST(CreateDirectory, MakesAllOfThemForThisUserAloneAndTellsWhatIsInTheWay) {
  const TemporaryFolder folder;
  for (const char* const name : {"a/b", "a/b/"})
    EXPECT_EQ(NSFileManager::createDirectory(folder / name), std::nullopt);
  EXPECT_EQ(fs::status(folder / "a/b").permissions(), fs::perms::owner_all);
  writeFile(folder / "file", "");
  for (const char* const name : {"file", "file/below"}) {
    const auto error = NSFileManager::createDirectory(folder / name);
    ASSERT_TRUE(error) << name;
    EXPECT_NE(error->localizedDescription().find((folder / "file").string()), std::string::npos);
  }
}

TEST(TemporaryDirectory, IsAPrivateOneOfThisUserAndProgramAndAFreshOneWhereItsNameIsTaken) {
  const TemporaryFolder base, elsewhere;
  const EnvironmentVariable variable("TMPDIR", base.path());
  const fs::path usual = base / (programName() + "-" + std::to_string(::geteuid()));
  EXPECT_EQ(NSTemporaryDirectory(), usual);
  fs::permissions(usual, fs::perms::all);
  EXPECT_EQ(NSTemporaryDirectory(), usual);  // one's own that others could write is closed to them
  EXPECT_EQ(fs::status(usual).permissions(), fs::perms::owner_all);
  fs::remove(usual);
  fs::create_directory_symlink(elsewhere.path(), usual);
  const auto fresh = NSTemporaryDirectory();
  EXPECT_NE(fresh, usual);
  EXPECT_EQ(fresh.parent_path(), base.path());
  EXPECT_EQ(fs::symlink_status(fresh).type(), fs::file_type::directory);
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_all);
  if (::geteuid() != 0) return;
  fs::remove(usual);
  fs::create_directory(usual);
  ASSERT_EQ(::chown(usual.c_str(), 12'345, 12'345), 0);
  EXPECT_EQ(NSTemporaryDirectory(), fresh);  // another user's
}

TEST(UserFolders, FollowTheUsersConfiguration) {
  const TemporaryFolder home;
  const EnvironmentVariable homeVariable("HOME", home.path());
  const EnvironmentVariable config("XDG_CONFIG_HOME", home.path());
  EXPECT_EQ(userFolder(UserFolder::documents), home / "Documents");
  writeFile(home / "user-dirs.dirs",
            "# comment\nXDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\nXDG_DOCUMENTS_DIR=\"/data/doc\"\n");
  EXPECT_EQ(userFolder(UserFolder::videos), home / "My \"Films\"");
  EXPECT_EQ(userFolder(UserFolder::documents), "/data/doc");
  writeFile(home / "user-dirs.dirs",
            "XDG_VIDEOS_DIR=relative\nXDG_VIDEOS_DIR=\"relative\"\nXDG_VIDEOS_DIR=\"");
  EXPECT_EQ(userFolder(UserFolder::videos), home / "Videos");
}

TEST(URLText, OfFilesGoesThereAndBackWhateverTheirName) {
  for (const std::string name : {"/a b", "/ä%2F#?&=", "/a\\b", "/new\nline", "/%", "/-._~:@!$'()*+,;="}) {
    const auto url = URL::parse(URL::fileURLWithPath(name).absoluteString());
    EXPECT_TRUE(url && url->filePath() == name) << name;
  }
  EXPECT_EQ(URL::fileURLWithPath("a").filePath(), fs::absolute("a"));
}

TEST(URLText, IsRefusedWhenItIsNoneAndNamesNoFileElsewhere) {
  for (const char* const text : {"", "http://a b", "http://a/%4", "http://a:port/", "http://[::1", "a\nb"})
    EXPECT_FALSE(URL::parse(text)) << text;
  for (const char* const text : {"http://host/f", "file://other/f", "f", "file:///a%00b", "file://"})
    EXPECT_FALSE(URL::parse(text).value().filePath()) << text;
  EXPECT_TRUE(URL::parse("HTTPS://Host/%7e")->isHTTP());
  for (const char* const text :
       {"http:///127.0.0.1/x", "http:/127.0.0.1/x", "http:x", "http://:80/", "http://me@/"})
    EXPECT_FALSE(URL::parse(text).value().isHTTP()) << text;
}

TEST(URLText, ShowsNoSecretsInWhatIsReadOrLogged) {
  for (const auto& [text, shown] :
       {std::pair("https://me:pass@host:1/a@b?sig=pass#pass", "https://host:1/a@b"),
        {"//me:p%40ss@host?a@b", "//host"},
        {"HTTP://pass:@[::1]/", "HTTP://[::1]/"},
        {"me:pass@host/x", "host/x"},
        {"http://me:pa/ss?pa#ss@host/x", "http://host/x"},
        {"clip.mov", "clip.mov"}})
    EXPECT_EQ(withoutSecrets(text), shown);
  const NSError error{
      .userInfo = {{std::string(NSURLErrorFailingURLStringErrorKey), "http://me:pass@a/b?c"}}};
  EXPECT_NE(error.description().find("=http://a/b}"), std::string::npos);
}

}  // namespace
}  // namespace tq::tests
