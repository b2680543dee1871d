// Runs a fuzz target once over each file of the folders and files it is given, as the fuzzer
// runs it over a corpus, so that the test suite checks the corpus with any compiler.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int RunFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    return 1;
  }
  const QByteArray bytes = file.readAll();
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const QString path = QString::fromLocal8Bit(argv[i]);
    if (!QFileInfo(path).isDir()) {
      failures += RunFile(path);
      ++inputs;
      continue;
    }
    const QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
      failures += RunFile(folder.filePath(name));
      ++inputs;
    }
  }
  std::printf("%d inputs replayed\n", inputs);
  // An empty corpus checks nothing: that is a fault of the set-up, not a pass.
  return failures == 0 && inputs > 0 ? 0 : 1;
}
