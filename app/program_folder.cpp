/*
 * Decides where the program keeps its files and where its exported results go, then makes those
 * folders ready. ThisProgramsFolder passes the build flag and whether the executable's folder can
 * be written to the pure ChooseProgramFolder. SetUpProgramFolder then enters the folder it chose:
 * a per-user folder is created owner-only and becomes the working directory, while an executable's
 * folder is left alone. ResultsFolder derives the results location from that ProgramFolder, and
 * CreateResultsFolder makes it. Failures reach the caller as HarvestError with a message for the
 * user.
 */
#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "errors.h"

namespace {

#ifdef PHONE_HARVESTER_PER_USER_FOLDER
constexpr bool kPerUserBuild = true;
#else
constexpr bool kPerUserBuild = false;
#endif

const QString kFolderName = QStringLiteral("phone-harvester");
const QString kResultsFolderName = QStringLiteral("Парсер телефонов");

// Creates the folder and whatever parents it lacks; the folder itself readable by its owner
// only, as a newly made data folder should be.
bool CreateOwnFolder(const QString& path) {
  // An existing directory is accepted as it is, and its permissions are not changed.
  if (QFileInfo(path).isDir()) return true;
  const QString parent = QFileInfo(path).absolutePath();
  // Parents get default permissions; only the last folder is made owner-only, by the mkdir below.
  if (!QDir().mkpath(parent)) return false;
  return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
         QFileInfo(path).isDir();  // made meanwhile by another copy of the program
}

}  // namespace

QString PerUserFolder() {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  // The trailing part is joined with '/' and then cleaned, so XDG_DATA_HOME=/data/ gives
  // /data/phone-harvester, not /data//phone-harvester.
  if (dataHome.isEmpty() || QDir::isRelativePath(dataHome)) {
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  }
  return QDir::cleanPath(dataHome + u'/' + kFolderName);
}

ProgramFolder ChooseProgramFolder(bool perUserBuild, const QString& executableFolder,
                                  bool executableFolderWritable) {
  // A portable build whose executable folder cannot be written falls through to the per-user
  // folder, and perUser=true makes EnterProgramFolder create and enter it.
  if (!perUserBuild && executableFolderWritable) return {executableFolder, false};
  return {PerUserFolder(), true};
}

void EnterProgramFolder(const ProgramFolder& folder) {
  // The executable's folder is neither created nor entered, so the working directory stays
  // whatever the process started with.
  if (!folder.perUser) return;
  const QString shown = QDir::toNativeSeparators(folder.path);
  if (!CreateOwnFolder(folder.path)) {
    throw HarvestError(QStringLiteral("Не удалось создать папку программы %1.\nПроверьте, что "
                                      "папка пользователя доступна для записи.")
                           .arg(shown));
  }
  // The folder is entered only after it is known to exist, so a failure here means it could not be
  // entered, not that it was missing.
  if (!QDir::setCurrent(folder.path)) {
    throw HarvestError(QStringLiteral("Не удалось перейти в папку программы %1.").arg(shown));
  }
}

ProgramFolder ThisProgramsFolder() {
  const QString executableFolder = QCoreApplication::applicationDirPath();
  // Writability is judged once, when the folder is chosen.
  return ChooseProgramFolder(kPerUserBuild, executableFolder,
                             QFileInfo(executableFolder).isWritable());
}

ProgramFolder SetUpProgramFolder() {
  const ProgramFolder folder = ThisProgramsFolder();
  EnterProgramFolder(folder);
  return folder;
}

QString ResultsFolder(const ProgramFolder& folder, const QString& documentsFolder) {
  // For example, a per-user folder with documents folder /home/u/Documents gives
  // /home/u/Documents/Парсер телефонов; an executable's folder, or an empty documents folder,
  // gives folder.path unchanged.
  if (!folder.perUser || documentsFolder.isEmpty()) return folder.path;
  return QDir::cleanPath(documentsFolder + u'/' + kResultsFolderName);
}

QString ThisProgramsResultsFolder(const ProgramFolder& folder) {
  return ResultsFolder(folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void CreateResultsFolder(const QString& path) {
  // mkpath also succeeds when the folder already exists, so it can be called on every export.
  if (!QDir().mkpath(path)) {
    throw HarvestError(QStringLiteral("Не удалось создать папку для результатов %1.\nПроверьте, "
                                      "что папка документов доступна для записи.")
                           .arg(QDir::toNativeSeparators(path)));
  }
}
