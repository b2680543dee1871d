#pragma once
// The program folder: where the program keeps its log files, its results files,
// prioritymarkers.txt and its client pair. The packaged program keeps them in the user's data
// folder and works from there; a portable build keeps them beside its executable.
//
//   PerUserFolder        $XDG_DATA_HOME/phone-harvester
//   ChooseProgramFolder  which folder a program uses (a pure decision)
//   EnterProgramFolder   creates a per-user folder and works from it
//   ThisProgramsFolder   the decision for this program as it was built
//   SetUpProgramFolder   that folder, entered
//   ResultsFolder        where the results it exports go (a pure decision)
//   ThisProgramsResultsFolder   that folder for this program and its user
//   CreateResultsFolder  makes it when missing

#include <QString>

struct ProgramFolder {
  QString path;          // absolute, "/" separators, without a final "/"
  bool perUser = false;  // the per-user folder: the process also works from it
};

// $XDG_DATA_HOME/phone-harvester, or ~/.local/share/phone-harvester when XDG_DATA_HOME is
// unset or not an absolute path.
QString PerUserFolder();

// A per-user build always uses the per-user folder; a portable build uses its executable's
// folder while that can be written, and the per-user folder otherwise.
ProgramFolder ChooseProgramFolder(bool perUserBuild, const QString& executableFolder,
                                  bool executableFolderWritable);

// A per-user folder is created when missing (readable by its owner only, as it holds the
// client key) and becomes the process's working directory; an executable's folder is left as it
// is. Throws HarvestError with a message for the user when the folder cannot be created or
// entered.
void EnterProgramFolder(const ProgramFolder& folder);

// The folder of this program as it was built (PHONE_HARVESTER_PER_USER_FOLDER) and where it
// lies; nothing is created.
ProgramFolder ThisProgramsFolder();

// ThisProgramsFolder(), entered.
ProgramFolder SetUpProgramFolder();

// The results a program exports go where a person looks for them. A program that keeps its
// files in the hidden per-user folder (the installed one) puts them into the subfolder
// "Парсер телефонов" of documentsFolder, the user's documents folder; one that keeps them
// beside its executable keeps its results there too, as it does with no documents folder.
QString ResultsFolder(const ProgramFolder& folder, const QString& documentsFolder);

// ResultsFolder with the user's documents folder (QStandardPaths::DocumentsLocation).
QString ThisProgramsResultsFolder(const ProgramFolder& folder);

// Creates the folder, and its parents, when missing. Throws HarvestError with a message for the
// user when it cannot be made.
void CreateResultsFolder(const QString& path);
