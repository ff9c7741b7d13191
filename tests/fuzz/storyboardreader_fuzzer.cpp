// libFuzzer target for the storyboard reader: every input is read as a storyboard file beside an empty side
// folder. Built only with -DTAVORIN_FUZZ=ON and clang; run as the README says, with the leak suppressions of
// tests/support/lsan.supp (fontconfig keeps part of its configuration until exit, which the leak check would
// otherwise report at the end of every run).
#include "storyboard.h"
#include "storyboardxmlreader.h"
#include "testmodelcontext.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
TestModelContext *context = nullptr;
QTemporaryDir *folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Text boxes need fonts, so the reader runs under a GUI application as in the program.
  new QGuiApplication(*argc, *argv);
  context = new TestModelContext;
  folder = new QTemporaryDir;
  QDir(folder->path()).mkdir(QStringLiteral("doc"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);

  auto storyBoard = std::make_unique<StoryBoard>();
  context->currentStoryBoard = storyBoard.get();
  {
    StoryboardXmlReader reader(storyBoard.get(), QFileInfo(folder->filePath(QStringLiteral("doc.qsb"))));
    reader.readStoryboard(&buffer);
  }
  context->currentStoryBoard = nullptr;
  return 0;
}
