/*
 * Builds output paths from the settings and keeps the set of those already taken. Peek works out a
 * name, Claim also records it, and Reserve claims one while ignoring naming errors, so a repeated
 * name's suffix depends on the order of calls. TemplateFields gathers the values that a template
 * reads.
 */
#include "batch/OutputNames.h"

#include "batch/OutputNaming.h"
#include "formats/PhotoMetadata.h"

namespace dravonel {

NameFields TemplateFields(const JobSettings& settings, const std::string& path, size_t index, const Bitmap* picture,
                          const std::vector<uint8_t>* sourceBytes) {
  if (settings.Batch.NameTemplate.empty()) return {};
  NameFields fields = SourceNameFields(path);
  int32_t start = 1;
  if (!ParseWholeNumber(settings.StartNumber, start)) start = 1;
  // With a start number of 5, index 2 gives 7. The sum is made in 64 bits so that a start near the
  // int32_t limit does not overflow.
  fields.number = int64_t{start} + static_cast<int64_t>(index);
  if (picture) {
    fields.width = picture->width();
    fields.height = picture->height();
  }
  if (sourceBytes) {
    const PhotoFacts facts = ReadPhotoFacts(*sourceBytes);
    fields.captureTime = facts.captureTime;
    fields.camera = facts.camera;
  }
  return fields;
}

bool NameNeedsPicture(const JobSettings& settings) {
  if (settings.Batch.NameTemplate.empty()) return false;
  try {
    const NameTemplate pattern = ParseNameTemplate(settings.Batch.NameTemplate);
    return TemplateUsesOutputSize(pattern) || TemplateUsesPhotoData(pattern);
  } catch (const NameTemplateError&) {
    return true;
  }
}

OutputNames::OutputNames(std::string destination, std::vector<std::string> subfolders)
    : destination_(std::move(destination)), subfolders_(std::move(subfolders)) {}

std::string OutputNames::FolderOf(size_t index) const {
  if (index >= subfolders_.size() || subfolders_[index].empty()) return destination_;
  return destination_ + "/" + subfolders_[index];
}

OutputName OutputNames::Claim(const JobSettings& settings, size_t index, const std::string& sourceName,
                              int32_t sequenceNumber, const std::string& extension, const NameFields* fields) {
  OutputName out = Peek(settings, index, sourceName, sequenceNumber, extension, fields);
  // Peek comes first, so a name that it refuses by throwing is not recorded.
  used_.insert(out.path);
  return out;
}

OutputName OutputNames::Peek(const JobSettings& settings, size_t index, const std::string& sourceName,
                             int32_t sequenceNumber, const std::string& extension, const NameFields* fields) const {
  std::string fileName;
  if (!settings.Batch.NameTemplate.empty()) {
    // The template's text is only the name: the extension is the format's.
    NameFields own;
    if (!fields) own.name = ChangeExtension(sourceName, "");
    fileName = ExpandNameTemplate(ParseNameTemplate(settings.Batch.NameTemplate), fields ? *fields : own,
                                  extension.size()) +
               extension;
  } else {
    fileName = ChangeExtension(OutputFileName(settings, sourceName, sequenceNumber, extension), extension);
  }
  // Checked before the folder is put in front, while the text should still be a plain file name.
  if (!IsSafeOutputName(fileName)) throw UnsafeNameError(fileName);
  OutputName out;
  out.folder = FolderOf(index);
  const std::string prefix = out.folder + "/";
  out.path = prefix + fileName;
  // Whole paths are compared, so equal names in different sub-folders do not clash. If "x.jpg" and
  // "x_2.jpg" are taken in this folder, the next "x.jpg" becomes "x_3.jpg".
  if (used_.count(out.path)) {
    // This relies on fileName ending in `extension`, which both branches above see to.
    const std::string stem = fileName.substr(0, fileName.size() - extension.size());
    for (int k = 2;; ++k) {
      out.path = prefix + stem + "_" + std::to_string(k) + extension;
      if (!used_.count(out.path)) break;
    }
    out.renamed = true;
  }
  return out;
}

void OutputNames::Reserve(const JobSettings& settings, size_t index, const std::string& sourceName,
                          int32_t sequenceNumber, const std::string& extension) {
  // Only the two naming errors are dropped, and nothing is recorded for them; other exceptions
  // still reach the caller.
  try {
    Claim(settings, index, sourceName, sequenceNumber, extension);
  } catch (const UnsafeNameError&) {
  } catch (const NameTemplateError&) {
  }
}

}  // namespace dravonel
