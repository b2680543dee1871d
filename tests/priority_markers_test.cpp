/*
 * Checks how the priority-marker file in a folder is read, how the default file is written, how
 * the default markers order a page's links, and how unusable files are reported. Each fixture test
 * gets a fresh temporary folder. WriteMarkers puts raw bytes at MarkerPath, and
 * LoadPriorityMarkers or WriteDefaultPriorityMarkers is then called on the folder's path. Loading
 * turns bytes in several encodings into lines. Writing the default file must never replace an
 * entry that is already there, whether it is an empty file, a link or a pipe.
 */
#include "harvest/priority_markers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "errors.h"
#include "harvest/links.h"
#include "text/codepage.h"
#include "text/text_search.h"
#include "support/watchdog.h"

namespace {

// Builds the QString from a UTF-16 literal, so Cyrillic test text never depends on how narrow
// literals are encoded.
QString U(const char16_t* s) { return QString::fromUtf16(s); }

// Prefixes the byte-order mark for the chosen order (FE FF big-endian, FF FE little-endian), then
// splits each UTF-16 code unit into two bytes; for example 'к' (U+043A) gives 04 3A big-endian and
// 3A 04 little-endian.
QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (QChar c : text) {
    const char high = char(c.unicode() >> 8);
    const char low = char(c.unicode() & 0xFF);
    bytes.append(bigEndian ? high : low);
    bytes.append(bigEndian ? low : high);
  }
  return bytes;
}

class PriorityMarkersTest : public testing::Test {
 protected:
  // The fixed file name that LoadPriorityMarkers looks for inside the folder.
  QString MarkerPath() const { return folder_.path() + "/prioritymarkers.txt"; }

  // WriteOnly truncates, so each call replaces the whole file; an ASSERT here returns only from
  // this helper, not from the calling test.
  void WriteMarkers(const QByteArray& bytes) const {
    QFile file(MarkerPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // A new, empty folder for each test, removed with the fixture.
  QTemporaryDir folder_;
};

TEST_F(PriorityMarkersTest, NoFileGivesNoMarkers) {
  // A folder without the file gives an empty list, not an error.
  EXPECT_TRUE(LoadPriorityMarkers(folder_.path()).isEmpty());
}

TEST_F(PriorityMarkersTest, ReadsEachEncodingAndLineEnd) {
  // Mixes CRLF, LF and lone CR line ends; " прайс " keeps its spaces, so lines are not trimmed.
  const QString cyrillic = U(u"контакты\r\nцены\n прайс \rдоставка");
  const QStringList cyrillicLines = {U(u"контакты"), U(u"цены"), U(u" прайс "), U(u"доставка")};
  struct Case {
    const char* what;
    QByteArray bytes;
    QStringList expected;
  };
  // The explicit length 7 keeps the bytes after the NUL, which the literal alone would drop;
  // reading still stops at the NUL, so "a\nb\0c\nd" gives only "a" and "b".
  const Case cases[] = {
      {"empty file", "", {}},
      {"Windows-1251 without a mark", codepage::ToCp1251(cyrillic), cyrillicLines},
      {"UTF-8 mark", "\xEF\xBB\xBF" + cyrillic.toUtf8(), cyrillicLines},
      {"UTF-8 without a mark", cyrillic.toUtf8(), cyrillicLines},
      {"UTF-16 LE mark", Utf16(cyrillic, false), cyrillicLines},
      {"UTF-16 BE mark", Utf16(cyrillic, true), cyrillicLines},
      {"empty lines are kept, a final line end adds none", "a\n\nb\r\n", {"a", "", "b"}},
      {"LF then CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"CR CR is two line ends", "a\r\rb", {"a", "", "b"}},
      {"NUL ends the text", QByteArray("a\nb\0c\nd", 7), {"a", "b"}},
      {"NUL in UTF-16", Utf16(QString("x\n") + QChar(u'\0') + "y", false), {"x"}},
  };
  // The same file is overwritten for every case, so each case sees only its own bytes.
  for (const Case& c : cases) {
    WriteMarkers(c.bytes);
    EXPECT_EQ(LoadPriorityMarkers(folder_.path()), c.expected) << c.what;
  }
}

TEST_F(PriorityMarkersTest, DefaultFileIsWrittenOnlyWhereThereIsNone) {
  // An empty QString means success; a non-empty one is the reason for failure.
  ASSERT_EQ(WriteDefaultPriorityMarkers(folder_.path()), QString());
  QFile written(MarkerPath());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  // The default file starts with the UTF-8 byte-order mark, and the bytes are printed if it does
  // not.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << bytes.toStdString();
  EXPECT_EQ(LoadPriorityMarkers(folder_.path()), DefaultPriorityMarkers());
  EXPECT_TRUE(DefaultPriorityMarkers().contains(U(u"контакт")));
  // The written file must be readable by users other than its owner.
  EXPECT_TRUE(QFileInfo(MarkerPath()).permissions() & QFileDevice::ReadOther);

  // A file the user emptied turns the order off and stays empty.
  WriteMarkers("");
  // The file exists but is empty, so nothing is rewritten and the call still reports success.
  ASSERT_EQ(WriteDefaultPriorityMarkers(folder_.path()), QString());
  EXPECT_TRUE(LoadPriorityMarkers(folder_.path()).isEmpty());
  // Hidden entries are listed as well, so a leftover temporary file of any name would show up.
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"prioritymarkers.txt"})
      << "no temporary file is left behind";
}

// The words people write on the links to a firm's contacts take the link first, in the letter
// case they are written in, after five other links; the words of other menu items do not.
TEST(DefaultPriorityMarkersTest, TakeTheLinkWordsOfContactsPagesFirst) {
  // Each word pairs with whether its link must jump ahead of the five links before it.
  const std::pair<QString, bool> cases[] = {
      {U(u"Контакты"), true},
      {U(u"КОНТАКТЫ"), true},
      {U(u"Связаться"), true},
      {U(u"Связаться с нами"), true},
      {U(u"Как проехать"), true},
      {U(u"как&nbsp;проехать"), true},
      {U(u"Где купить"), true},
      {U(u"Реквизиты"), true},
      {U(u"Обратная связь"), true},
      {"Contacts", true},
      {"About us", true},
      {U(u"Каталог"), false},
      {U(u"Доставка и оплата"), false},
      {U(u"Отзывы"), false},
      {U(u"Новости"), false},
      {U(u"Услуги"), false},
      {U(u"Фотогалерея"), false},
  };
  // Five ordinary menu links; the tested link comes sixth in page order, so it can be first only
  // if a marker moved it.
  const QString others =
      U(u"<li><a href=\"/catalog.html\">a</a></li><li><a href=\"/uslugi.html\">b</a></li>"
        u"<li><a href=\"/price.php\">c</a></li><li><a href=\"/dostavka.html\">d</a></li>"
        u"<li><a href=\"/otzyvy.html\">e</a></li>");
  for (const auto& [words, first] : cases) {
    const QString page = others + "<li><a href=\"page3.html\"><span>" + words + "</span></a></li>";
    QStringList queue;
    CollectSiteLinks({"https", "s.ru"}, page, DefaultPriorityMarkers(), queue);
    ASSERT_EQ(queue.size(), 6) << words.toStdString();
    EXPECT_EQ(queue.front() == "https://s.ru/page3.html", first) << words.toStdString();
  }
}

// Markers match in any letter case anywhere in a text, so one that another holds adds nothing.
TEST(DefaultPriorityMarkersTest, NoneIsEmptyOrHeldByAnother) {
  const QStringList markers = DefaultPriorityMarkers();
  for (const QString& marker : markers) {
    EXPECT_FALSE(marker.trimmed().isEmpty());
    for (const QString& other : markers) {
      // Identity is compared by address, so two equal markers at different places still fail the
      // check.
      if (&other == &marker) continue;
      EXPECT_FALSE(text::ContainsIgnoreCase(marker, other))
          << marker.toStdString() << " holds " << other.toStdString();
    }
  }
}

TEST_F(PriorityMarkersTest, DefaultFileThatCannotBeWrittenSaysWhy) {
  // A regular file is passed as the folder, so no marker file can be created beneath it.
  const QString fileInTheWay = folder_.path() + "/not-a-folder";
  QFile file(fileInTheWay);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_FALSE(WriteDefaultPriorityMarkers(fileInTheWay).isEmpty());
  // Loading through a file path finds no marker file and gives an empty list rather than an error.
  EXPECT_TRUE(LoadPriorityMarkers(fileInTheWay).isEmpty());
}

TEST_F(PriorityMarkersTest, DirectoryOfThatNameIsAnErrorNamingTheFile) {
  ASSERT_TRUE(QDir(folder_.path()).mkdir("prioritymarkers.txt"));
  try {
    LoadPriorityMarkers(folder_.path());
    FAIL() << "no error raised";
  } catch (const HarvestError& error) {
    // The message must carry the full path of the marker file.
    EXPECT_TRUE(error.message().contains(MarkerPath())) << error.what();
  }
}

TEST_F(PriorityMarkersTest, FileWithoutReadPermissionIsAnError) {
  WriteMarkers("a\n");
  ASSERT_TRUE(QFile::setPermissions(MarkerPath(), QFileDevice::WriteOwner));
  // The skip comes after the permission change, because root would read the file regardless.
  if (geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  EXPECT_THROW(LoadPriorityMarkers(folder_.path()), HarvestError);
}

// A marker file's name taken by a link or a pipe: never read through nor waited on, never
// replaced by the default file; the run is told why, naming the file.
TEST_F(PriorityMarkersTest, ALinkOrAPipeOfItsNameIsAnErrorNeverFollowed) {
  // Targets outside the tested folder let the test check afterwards that none of them was read,
  // written or created.
  QTemporaryDir elsewhere;
  const QString outsideFile = elsewhere.filePath("markers.txt");
  {
    QFile file(outsideFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("outside\n");
  }
  const QString pipe = elsewhere.filePath("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString outsideFolder = elsewhere.filePath("folder");
  ASSERT_TRUE(QDir().mkdir(outsideFolder));
  const QString missing = elsewhere.filePath("missing.txt");

  const struct {
    const char* name;
    QString linkTo;  // empty: a pipe of the name itself
    QString reason;
  } kCases[] = {
      {"a link to a pipe", pipe, "это символьная ссылка, а не файл"},
      {"a link to a file outside", outsideFile, "это символьная ссылка, а не файл"},
      {"a link to a folder", outsideFolder, "это символьная ссылка, а не файл"},
      {"a link to nothing", missing, "это символьная ссылка, а не файл"},
      {"a pipe", {}, "это именованный канал, а не файл"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Watchdog watchdog;
    // The previous case's entry is removed first, so mkfifo and symlink do not fail with an
    // existing name.
    QFile::remove(MarkerPath());
    const QByteArray name = QFile::encodeName(MarkerPath());
    if (c.linkTo.isEmpty()) {
      ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink(QFile::encodeName(c.linkTo).constData(), name.constData()), 0);
    }
    struct stat before {};
    // lstat records the inode of the link or pipe itself, not of its target, so a replacement of
    // the entry can be detected.
    ASSERT_EQ(::lstat(name.constData(), &before), 0);

    // Writing the default reports success even though the name is taken, yet it must leave the
    // entry as it is.
    EXPECT_EQ(WriteDefaultPriorityMarkers(folder_.path()), QString());
    try {
      LoadPriorityMarkers(folder_.path());
      ADD_FAILURE() << "no error raised";
    } catch (const HarvestError& error) {
      // The message must hold the path, then ": ", then the reason for this kind of entry.
      EXPECT_TRUE(error.message().contains(MarkerPath() + ": " + c.reason)) << error.what();
    }

    struct stat after {};
    ASSERT_EQ(::lstat(name.constData(), &after), 0);
    // An unchanged inode shows that the entry was neither replaced nor recreated.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the name still holds what it held";
    QFile outside(outsideFile);
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    // The outside file's content is unchanged, the missing target was not created, and the outside
    // folder stayed empty.
    EXPECT_EQ(outside.readAll(), "outside\n");
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(QDir(outsideFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
  }
}

}  // namespace
