#pragma once

#include <QtGlobal>

#include <libdeflate.h>

#include <memory>

namespace TDeflate
{
struct CompressorFree
{
  void operator()(libdeflate_compressor *compressor) const { libdeflate_free_compressor(compressor); }
};

// libdeflate's compressor of a level (1 the fastest .. 12 the smallest) for the calling thread. A compressor is
// a few hundred kilobytes to set up: each thread keeps one for each level it used.
inline libdeflate_compressor *compressorFor(int level)
{
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressors[13];
  level = qBound(1, level, 12);
  if (!compressors[level])
    compressors[level].reset(libdeflate_alloc_compressor(level));
  return compressors[level].get();
}
} // namespace TDeflate
