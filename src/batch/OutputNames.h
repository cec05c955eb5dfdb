#pragma once
// The names of one run's outputs: each built once, from the naming rule, in
// the file's folder under the destination; a name this run has already used
// gets _2, _3 ... before its extension, so no output replaces another.

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/NameTemplate.h"
#include "platform/Bitmap.h"
#include "settings/JobSettings.h"

namespace dravonel {

// A settings text would put an output outside the destination folder; what()
// is the refused name.
class UnsafeNameError : public std::runtime_error {
 public:
  explicit UnsafeNameError(const std::string& name) : std::runtime_error(name) {}
};

struct OutputName {
  std::string folder;  // the destination, or the file's sub-folder below it
  std::string path;    // folder + "/" + file name
  bool renamed = false;
};

// What a name template reads for the picked file at `index` of the list, at
// `path`: the output picture and the source's bytes (for the capture date and
// camera) when known.  Nothing without a template.
NameFields TemplateFields(const JobSettings& settings, const std::string& path, size_t index, const Bitmap* picture,
                          const std::vector<uint8_t>* sourceBytes);
// The settings' name for a file cannot be known before its picture is: a
// template reads the output's size or the photo's data (or cannot be read).
bool NameNeedsPicture(const JobSettings& settings);

class OutputNames {
 public:
  // `subfolders` is empty, or one per picked file ("" for the destination itself).
  OutputNames(std::string destination, std::vector<std::string> subfolders);

  // The output of the picked file at `index` (whose file name is `sourceName`)
  // by the naming rule, taken up so that no later output of the run gets it.
  // Throws UnsafeNameError for a name that is not a plain file name.
  // `extension` (with its dot) is that of the format being written.  With a
  // name template, `fields` are what its fields read (the source's name and
  // folder alone when null), and NameTemplateError says why a file's name
  // came out unusable.
  OutputName Claim(const JobSettings& settings, size_t index, const std::string& sourceName, int32_t sequenceNumber,
                   const std::string& extension, const NameFields* fields = nullptr);
  // The name Claim would give now, without taking it up.
  OutputName Peek(const JobSettings& settings, size_t index, const std::string& sourceName, int32_t sequenceNumber,
                  const std::string& extension, const NameFields* fields = nullptr) const;
  // The same for a file another process writes (a shard of the list): its
  // name is taken up as if it were written; an unsafe name is left to that process.
  void Reserve(const JobSettings& settings, size_t index, const std::string& sourceName, int32_t sequenceNumber,
               const std::string& extension);

 private:
  std::string FolderOf(size_t index) const;
  std::string destination_;
  std::vector<std::string> subfolders_;
  std::set<std::string> used_;
};

}  // namespace dravonel
