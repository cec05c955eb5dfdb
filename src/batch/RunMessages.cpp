#include "batch/RunMessages.h"

namespace dravonel::messages {

namespace {
std::string Shown(const char* pattern) { return Translated("messages", pattern); }
using Result = FileOutcome::Result;
}  // namespace

std::string NothingToDo() { return Shown(kNothingToDo); }
std::string Continue() { return Shown(kContinue); }
std::string LogoLoadFailed() { return Shown(kLogoLoadFailed); }
std::string LoadFailed(const std::string& sourceName) { return WithArgument(Shown(kLoadFailed), sourceName); }
std::string ResizeQuestion(const std::string& sourceName) { return ResizeFailed(sourceName) + " \r" + Continue(); }
std::string ResizeFailed(const std::string& sourceName) { return WithArgument(Shown(kResizeFailed), sourceName); }
std::string WriteFailed(const std::string& file) { return WithArgument(Shown(kWriteFailed), file); }
std::string TooLarge(const std::string& sourceName) { return WithArgument(Shown(kTooLarge), sourceName); }
std::string BadNameTemplate(const std::string& reason) { return WithArgument(Shown(kBadNameTemplate), reason); }
std::string BadVariants(const std::string& reason) { return WithArgument(Shown(kBadVariants), reason); }
std::string BadStartNumber(const std::string& text) { return WithArgument(Shown(kBadStartNumber), text); }
std::string UnsafeName(const std::string& text) { return WithArgument(Shown(kUnsafeName), text); }

std::string ForRefusal(const RunRefusal& refusal) {
  switch (refusal.why) {
    case RunRefusal::Why::NothingToDo: return NothingToDo();
    case RunRefusal::Why::BadStartNumber: return BadStartNumber(refusal.text);
    case RunRefusal::Why::UnsafeName: return UnsafeName(refusal.text);
    case RunRefusal::Why::BadNameTemplate: return BadNameTemplate(refusal.text);
    case RunRefusal::Why::BadVariants: return BadVariants(refusal.text);
  }
  return NothingToDo();
}

std::string ForFailure(const FileOutcome& outcome) {
  switch (outcome.result) {
    case Result::LoadFailed: return LoadFailed(outcome.name);
    case Result::LogoFailed: return LogoLoadFailed();
    case Result::ResizeFailed: return ResizeFailed(outcome.name);
    case Result::NameRefused: return UnsafeName(outcome.output);
    case Result::WriteFailed: return WriteFailed(outcome.output + "!");
    case Result::TooLarge: return TooLarge(outcome.name);
    default: return {};
  }
}

std::string ContinueQuestion(const FileOutcome& outcome) {
  return outcome.result == Result::ResizeFailed ? ResizeQuestion(outcome.name) : Continue();
}

}  // namespace dravonel::messages
