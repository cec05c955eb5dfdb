#pragma once
#include <stdexcept>
#include <string>

namespace dravonel {

// A reader or writer refusing its input.  The text is the format's own error
// text; callers that talk to the user replace it with their own message.
class ImageError : public std::runtime_error {
 public:
  explicit ImageError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace dravonel
