#pragma once
#include <cstdint>
#include <string>

#include "platform/Bitmap.h"
#include "platform/ListChoices.h"

namespace dravonel {

// The per-run state of the driver; reinitialised at the start of every run.
struct RunState {
  int32_t SequenceNumber = 1;
  bool LoadFailed = false;
  bool ResizeFailed = false;
  bool LogoFailed = false;
  std::string SourceExtension;  // with its dot, letter case as picked
  std::string SourceName;       // file name without folder
  std::string SourcePath;       // the full picked path
  Bitmap WorkImage;  // empty between turns; the driver keeps each file's picture with its work
  // Kept from file to file and run to run: a GIF list with no selection leaves
  // the previous file's choice in force.
  GifChoices GifInForce;
};

}  // namespace dravonel
