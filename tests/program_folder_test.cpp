// The program folder: which one a build uses, the per-user folder's place, and entering it.

#include "program_folder.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include "errors.h"
#include "support/qt_print.h"

namespace {

// Sets an environment variable (or unsets it, for nullopt) for the life of the object.
class ScopedVariable {
 public:
  // Whether the variable is set is checked first, so an unset variable and one set to an empty
  // value are restored as they were.
  ScopedVariable(const char* name, std::optional<QByteArray> value)
      : name_(name),
        saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
    Set(value);
  }
  // Restores the saved state, or unsets the variable if it was unset before.
  ~ScopedVariable() { Set(saved_); }

 private:
  void Set(const std::optional<QByteArray>& value) {
    if (value) {
      // qputenv with an empty QByteArray leaves the variable set to empty, which the "Empty" case
      // relies on.
      qputenv(name_, *value);
    } else {
      qunsetenv(name_);
    }
  }
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<QByteArray> saved_;
};

// Moves the working directory back where it was when the test leaves it.
class ScopedWorkingDirectory {
 public:
  // The path is saved as text and set back in the destructor, even if the test fails partway
  // through.
  ScopedWorkingDirectory() : saved_(QDir::currentPath()) {}
  ~ScopedWorkingDirectory() { QDir::setCurrent(saved_); }

 private:
  QString saved_;
};

struct DataHomeCase {
  const char* name;
  // nullopt unsets the variable; an empty QByteArray sets it to empty, and the two are separate
  // cases.
  std::optional<QByteArray> xdgDataHome;
  QString expected;  // with HOME at /home/user
};

class PerUserFolderTest : public testing::TestWithParam<DataHomeCase> {};

TEST_P(PerUserFolderTest, FollowsXdgDataHome) {
  // HOME is pinned so that the fallback under .local/share is a known path.
  ScopedVariable home("HOME", "/home/user");
  ScopedVariable dataHome("XDG_DATA_HOME", GetParam().xdgDataHome);
  EXPECT_EQ(PerUserFolder(), GetParam().expected);
}

// A relative XDG_DATA_HOME is invalid by the base directory rules and is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerUserFolderTest,
    testing::Values(DataHomeCase{"Unset", std::nullopt, "/home/user/.local/share/phone-harvester"},
                    DataHomeCase{"Empty", "", "/home/user/.local/share/phone-harvester"},
                    DataHomeCase{"Absolute", "/data/alice", "/data/alice/phone-harvester"},
                    DataHomeCase{"AbsoluteWithFinalSlash", "/data/alice/",
                                 "/data/alice/phone-harvester"},
                    DataHomeCase{"Relative", "data", "/home/user/.local/share/phone-harvester"},
                    DataHomeCase{"Cyrillic", "/home/пользователь/данные",
                                 "/home/пользователь/данные/phone-harvester"}),
    [](const testing::TestParamInfo<DataHomeCase>& info) { return std::string(info.param.name); });

struct ChoiceCase {
  const char* name;
  // Each case names a build kind and whether the executable's folder can be written, and expects
  // per-user or not.
  bool perUserBuild;
  bool executableFolderWritable;
  bool perUserExpected;
};

class ChooseProgramFolderTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseProgramFolderTest, PicksTheFolder) {
  // Pins the per-user location to /data/alice/phone-harvester, so the expected path is fixed.
  ScopedVariable dataHome("XDG_DATA_HOME", "/data/alice");
  const ProgramFolder folder = ChooseProgramFolder(GetParam().perUserBuild, "/opt/harvester",
                                                   GetParam().executableFolderWritable);
  EXPECT_EQ(folder.perUser, GetParam().perUserExpected);
  EXPECT_EQ(folder.path, GetParam().perUserExpected ? QStringLiteral("/data/alice/phone-harvester")
                                                    : QStringLiteral("/opt/harvester"));
}

// Among these cases, only the portable build whose folder can be written stays beside the
// executable.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseProgramFolderTest,
    testing::Values(ChoiceCase{"PortableInItsOwnFolder", false, true, false},
                    ChoiceCase{"PortableInAFolderItCannotWrite", false, false, true},
                    ChoiceCase{"PerUserBuildInAWritableFolder", true, true, true},
                    ChoiceCase{"PerUserBuildInstalled", true, false, true}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(EnterProgramFolder, CreatesThePerUserFolderForItsOwnerAndWorksFromIt) {
  ScopedWorkingDirectory restore;
  QTemporaryDir root;
  // Two levels are missing, so entering the folder must create its parents as well.
  const QString folder = root.path() + "/share/phone-harvester";  // its parent is missing too
  EnterProgramFolder({folder, true});
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // Owner, group and others (the "user" bits only echo the caller's own access).
  const QFile::Permissions modeBits(0x7077);
  EXPECT_EQ(QFile::permissions(folder) & modeBits,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The working directory is compared with the folder's canonical path.
  EXPECT_EQ(QDir::currentPath(), QFileInfo(folder).canonicalFilePath());
}

TEST(EnterProgramFolder, KeepsAnExistingFolderAsItIs) {
  ScopedWorkingDirectory restore;
  QTemporaryDir root;
  const QString folder = root.path() + "/phone-harvester";
  ASSERT_TRUE(QDir().mkdir(folder));
  QFile kept(folder + "/prioritymarkers.txt");
  ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
  kept.close();
  const QFile::Permissions before = QFile::permissions(folder);
  EnterProgramFolder({folder, true});
  // An existing folder's permissions stay as they were.
  EXPECT_EQ(QFile::permissions(folder), before);
  // The relative name resolves only if the working directory is now the folder.
  EXPECT_TRUE(QFile::exists("prioritymarkers.txt"));
}

TEST(EnterProgramFolder, LeavesTheWorkingDirectoryForTheExecutablesFolder) {
  ScopedWorkingDirectory restore;
  QTemporaryDir root;
  const QString before = QDir::currentPath();
  // A folder that is not per-user is not entered, so the working directory stays where it was.
  EnterProgramFolder({root.path(), false});
  EXPECT_EQ(QDir::currentPath(), before);
}

TEST(EnterProgramFolder, AFolderThatCannotBeMadeIsAnErrorForTheUser) {
  ScopedWorkingDirectory restore;
  QTemporaryDir root;
  // A regular file named "share" stops the parent folder from being created.
  QFile blocker(root.path() + "/share");  // a file where the parent folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString folder = root.path() + "/share/phone-harvester";
  try {
    EnterProgramFolder({folder, true});
    FAIL() << "no error";
  } catch (const HarvestError& e) {
    // The message starts with its fixed Russian text followed by the folder path.
    EXPECT_TRUE(e.message().startsWith("Не удалось создать папку программы " + folder))
        << e.message().toStdString();
  }
}

// The results go into the documents folder where the program keeps its own files out of sight,
// and beside the executable where it keeps them there.
TEST(ResultsFolder, DocumentsForThePerUserFolderTheProgramFolderOtherwise) {
  // The trailing-slash case shows that no double slash appears. The empty documents path falls
  // back to the program folder. A non-per-user folder ignores the documents path.
  const struct {
    ProgramFolder folder;
    QString documents;
    QString expected;
  } cases[] = {
      {{"/home/user/.local/share/phone-harvester", true},
       "/home/user/Документы",
       "/home/user/Документы/Парсер телефонов"},
      {{"/home/user/.local/share/phone-harvester", true},
       "/home/user/Documents/",
       "/home/user/Documents/Парсер телефонов"},
      {{"/opt/harvester", false}, "/home/user/Documents", "/opt/harvester"},
      {{"/home/user/.local/share/phone-harvester", true},
       "",
       "/home/user/.local/share/phone-harvester"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultsFolder(c.folder, c.documents), c.expected) << c.documents.toStdString();
  }
}

TEST(CreateResultsFolder, MakesTheFolderAndItsParentsOrSaysWhyNot) {
  QTemporaryDir root;
  const QString folder = root.path() + "/Документы/Парсер телефонов";
  CreateResultsFolder(folder);
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // A second call on an existing folder must not throw.
  CreateResultsFolder(folder);  // already there

  QFile blocker(root.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  try {
    // Creation under a regular file fails, and the message names the full requested path.
    CreateResultsFolder(root.path() + "/file/Парсер телефонов");
    FAIL() << "no error";
  } catch (const HarvestError& e) {
    EXPECT_TRUE(e.message().startsWith("Не удалось создать папку для результатов " + root.path() +
                                       "/file/Парсер телефонов"))
        << e.message().toStdString();
  }
}

}  // namespace
