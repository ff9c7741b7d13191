#pragma once

#include <map>
#include <memory>
#include <string>

class TPropertyGroup;

// The settings of the movie exports, kept by the application object for the whole run: one property group per
// file format, made with the format's defaults when it is first asked for. A codec chosen in an export dialog
// stays for the next export.
class TOutputProperties
{
public:
  TOutputProperties();
  ~TOutputProperties();

  // "avi" (property 0 the codec, property 1 the Motion JPEG quality) or "mov"; null for another format.
  TPropertyGroup *getFileFormatProperties(const std::string &format);

private:
  std::map<std::string, std::unique_ptr<TPropertyGroup>> m_formats;
};
