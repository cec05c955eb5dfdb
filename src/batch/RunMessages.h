#pragma once
// The texts the original window shows for a run's events.  The patterns are
// Russian ("%1" stands for the file name or text); a front end translates
// them under the context "messages" (see platform/Translatable.h).  The
// functions give the texts as shown.

#include <string>

#include "batch/RunHost.h"
#include "platform/Translatable.h"

namespace dravonel::messages {

inline constexpr const char* kNothingToDo =
    DRAVONEL_TRANSLATABLE("messages", "Нет изображений для обработки или не выбрана папка-получатель!");
inline constexpr const char* kContinue = DRAVONEL_TRANSLATABLE("messages", "Продолжить обработку других файлов?");
inline constexpr const char* kLogoLoadFailed = DRAVONEL_TRANSLATABLE("messages", "Невозможно загрузить файл логотипа!");
inline constexpr const char* kLoadFailed = DRAVONEL_TRANSLATABLE("messages", "Невозможно загрузить файл %1!");
inline constexpr const char* kResizeFailed = DRAVONEL_TRANSLATABLE("messages", "Ошибка изменения размера файла %1!");
inline constexpr const char* kWriteFailed = DRAVONEL_TRANSLATABLE("messages", "Невозможно записать файл %1");
inline constexpr const char* kTooLarge =
    DRAVONEL_TRANSLATABLE("messages", "Файл %1 не уменьшается до заданного размера!");
inline constexpr const char* kBadNameTemplate = DRAVONEL_TRANSLATABLE("messages", "Шаблон имени не годится: %1");
inline constexpr const char* kBadVariants = DRAVONEL_TRANSLATABLE("messages", "Варианты вывода не годятся: %1");
inline constexpr const char* kBadStartNumber =
    DRAVONEL_TRANSLATABLE("messages", "Начальный номер \"%1\" не является целым числом!");
inline constexpr const char* kUnsafeName = DRAVONEL_TRANSLATABLE(
    "messages", "Недопустимое имя файла \"%1\": имя не может содержать \"/\" или быть \".\" или \"..\"!");

std::string NothingToDo();
std::string Continue();
std::string LogoLoadFailed();
std::string LoadFailed(const std::string& sourceName);
// The resize failure and the continue question, on two lines split by a lone
// carriage return, as the original window asks it.
std::string ResizeQuestion(const std::string& sourceName);
std::string ResizeFailed(const std::string& sourceName);
std::string WriteFailed(const std::string& file);
std::string TooLarge(const std::string& sourceName);
std::string BadStartNumber(const std::string& text);
std::string UnsafeName(const std::string& text);
std::string BadNameTemplate(const std::string& reason);
std::string BadVariants(const std::string& reason);

// The message for a refused run.
std::string ForRefusal(const RunRefusal& refusal);
// The message for a failure the user is told of at once (RunHost::FileFailed);
// the reason, where there is one, is the front end's to add on a line of its own.
std::string ForFailure(const FileOutcome& outcome);
// The question after a load or resize failure (RunHost::AskToContinue).
std::string ContinueQuestion(const FileOutcome& outcome);

}  // namespace dravonel::messages
