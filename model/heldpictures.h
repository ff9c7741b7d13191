#pragma once

#include <QHash>
#include <QImage>

class Layer;

// The pictures of layers fetched before a task of one of our pools renders them. While a HeldPictures is in use on
// a thread, a layer it holds gives its picture there (getImage() and getImageSize() read no file, take no layer's
// lock and leave the image cache alone), and every band of a frame rendered there is painted on that thread
// instead of being handed to the bands pool and waited for: a task rendering under it never waits for another
// thread.
class HeldPictures
{
public:
  void insert(const Layer *layer, const QImage &picture) { m_pictures.insert(layer, picture); }
  bool contains(const Layer *layer) const { return m_pictures.contains(layer); }
  QImage value(const Layer *layer) const { return m_pictures.value(layer); }

  // The held pictures of the calling thread while alive; the ones in use before come back after.
  class Use
  {
  public:
    explicit Use(const HeldPictures &pictures);
    ~Use();
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

  private:
    const HeldPictures *m_previous;
  };

  // The pictures in use on the calling thread, or null.
  static const HeldPictures *current();
  // The picture of layer in use on the calling thread; null when the thread uses none or they lack it.
  static const QImage *find(const Layer *layer);

private:
  QHash<const Layer *, QImage> m_pictures;
};
