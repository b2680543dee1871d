#include "startup_checks.h"

#include <gtest/gtest.h>

namespace {

const QString kHint = QStringLiteral(
    "Для корректной работы программы извлеките файлы программы из архива в отдельную папку. Это "
    "можно сделать, кликнув правой кнопкой мыши на архиве и выбрав пункт меню \"Извлечь все\"");
const QString kArchive = QStringLiteral("Вы запустили программу изнутри архива!\n") + kHint;
const QString kTemporary = QStringLiteral(
                               "Программа запущена из временной папки!\n"
                               "Скорее всего, Вы запустили программу изнутри архива.\n") +
                           kHint;
const QString kNoTls = QStringLiteral(
                           "Программа не обнаружила необходимые для работы файлы!\n"
                           "Вероятно, Вы запустили программу изнутри архива!\n") +
                       kHint;

struct CheckCase {
  const char* name;
  QString folder;
  bool tlsWorks;
  QString refusal;
};

class StartupRefusalTest : public testing::TestWithParam<CheckCase> {};

TEST_P(StartupRefusalTest, GivesTheFirstFailingMessage) {
  EXPECT_EQ(StartupRefusal(GetParam().folder, GetParam().tlsWorks), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupRefusalTest,
    testing::Values(
        CheckCase{"OwnFolderPasses", "/home/user/harvester/", true, ""},
        CheckCase{"ArchiveFolder", "/tmp/Rar$EXa1.234/", true, kArchive},
        CheckCase{"ArchiveMarkerIsCaseSensitive", "/tmp/rar$exa1.234/", true, ""},
        CheckCase{"TemporaryFolder", "/home/user/Temp/tool/", true, kTemporary},
        CheckCase{"TemporaryFolderInCapitals", "/TEMP/", true, kTemporary},
        CheckCase{"TemporaryFolderInLowerCase", "/home/user/temp/", true, kTemporary},
        CheckCase{"TemporaryFolderWinsOverMissingTls", "/home/Temp/", false, kTemporary},
        CheckCase{"FolderStartingWithTempPasses", "/home/user/Temperature/", true, ""},
        CheckCase{"TempWithoutLeadingSeparatorPasses", "/home/MyTemp/", true, ""},
        CheckCase{"ArchiveWinsOverTemporary", "/home/Temp/Rar$EXa9.1/", false, kArchive},
        CheckCase{"TlsLibraryMissing", "/opt/harvester/", false, kNoTls}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

}  // namespace
