#pragma once

// The settings of the movie exports, kept by the application object for the whole run; the export back ends
// give it its fields.
class TOutputProperties
{
public:
  TOutputProperties() = default;
};
