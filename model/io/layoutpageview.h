#pragma once

#include <QTransform>

// The printer settings a layout file keeps: the orientation (0 portrait, 1 landscape), the resolution in dots per
// inch and the paper format as a QPageSize::PageSizeId number.
struct LayoutPrinterSettings
{
  int orientation = 0;
  int resolution = 0;
  int pageSize = 0;
};

// The view that edits a page layout, as its file sees it: the view's matrix and its printer are saved with the
// layout and restored when it is read. The page viewer implements it.
class LayoutPageView
{
public:
  virtual ~LayoutPageView() = default;

  // The view's zoom, the scale of its matrix, stays within these.
  static constexpr double minimumZoom = 0.2;
  static constexpr double maximumZoom = 2.5;

  virtual QTransform getViewMatrix() const = 0;
  virtual void setViewMatrix(const QTransform &matrix) = 0;
  virtual LayoutPrinterSettings getPrinterSettings() const = 0;
  // Takes printer settings as a file gives them, unchecked, and recomputes the layout's page geometry from them.
  virtual void setPrinterSettings(const LayoutPrinterSettings &settings) = 0;
};
