/*
 * Gives the model its application settings and one way to delete objects across threads; while no
 * context is installed, a built-in one answers with the defaults.
 */
#include "modelcontext.h"

#include "storyboard.h"

#include <QObject>
#include <QThread>

#include <atomic>

namespace
{
ModelContext &defaultContext()
{
  static ModelContext context;
  return context;
}

std::atomic<ModelContext *> installedContext{nullptr};
}

ModelContext::~ModelContext() = default;

ModelContext *ModelContext::instance()
{
  ModelContext *context = installedContext.load(std::memory_order_acquire);
  return context ? context : &defaultContext();
}

void ModelContext::setInstance(ModelContext *context)
{
  // Pairs with the acquire load in instance(): a thread that sees the new pointer also sees
  // everything written to the context before this store.
  installedContext.store(context, std::memory_order_release);
}

double ModelContext::cameraAspectRatioOf(const StoryBoard *storyBoard)
{
  if (!storyBoard)
    return 1.33333;
  const QSize size = storyBoard->getCameraSize();
  return size.height() > 0 ? double(size.width()) / double(size.height()) : 1.33333;
}

void deleteOnOwnThread(const QObject *object)
{
  auto *target = const_cast<QObject *>(object);
  if (target->thread() == QThread::currentThread())
    delete target;
  else
    target->deleteLater();
}
