// qvstage's entry logic: the command line read, the command run, what it
// says written to the stream that fits its code.
#include <string>
#include <vector>

#include "platform/os.h"
#include "stage/commands.h"
#include "stage/stage.h"

namespace {

constexpr char kUsage[] =
    "usage: qvstage stage [/restart] [/shutdown] [/reminder] [/scandisk]\r\n"
    "                     [/paging] [/report]\r\n"
    "       qvstage plan\r\n"
    "       qvstage record\r\n"
    "       qvstage remove\r\n";

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// False, with the offending word, on one it does not know.
bool ReadChoices(const std::vector<std::string>& words, Choices* choices,
                 std::string* unknown) {
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& word = words[i];
    const std::string name =
        (word.size() > 1 && (word[0] == '/' || word[0] == '-'))
            ? Lower(word.substr(1))
            : std::string();
    if (name == "restart") {
      choices->restart = true;
    } else if (name == "shutdown") {
      choices->shutdown = true;
    } else if (name == "reminder") {
      choices->reminder = true;
    } else if (name == "scandisk") {
      choices->scandisk = true;
    } else if (name == "paging") {
      choices->paging = true;
    } else if (name == "report") {
      choices->report = true;
    } else {
      *unknown = word;
      return false;
    }
  }
  return true;
}

Outcome Run(const std::vector<std::string>& words) {
  const std::string command =
      words.size() > 1 ? Lower(words[1]) : std::string();
  if (command == "stage") {
    Choices choices;
    std::string unknown;
    if (!ReadChoices(words, &choices, &unknown)) {
      return Fail(kStageUsage, "Unknown option " + unknown + ".\r\n" + kUsage);
    }
    return Stage(choices);
  }
  if ((command == "record" || command == "remove" || command == "plan") &&
      words.size() > 2) {
    return Fail(kStageUsage, command + " takes no option.\r\n" + kUsage);
  }
  if (command == "record") return PrintRecord();
  if (command == "remove") return Remove();
  if (command == "plan") return PlanJob();
  if (command.empty()) return Fail(kStageUsage, kUsage);
  return Fail(kStageUsage, "Unknown command " + words[1] + ".\r\n" + kUsage);
}

}  // namespace

std::vector<std::string> CommandWords(const std::string& command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (const char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

int StageMain(Outcome* given) {
  const Outcome outcome = Run(CommandWords(platform::TheOs().GetCommandLine()));
  if (given != nullptr) *given = outcome;
  std::string text = outcome.text;
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  // Nothing more can be said of a console that takes nothing.
  if (outcome.code == kStageDone || outcome.code == kPlanWarnings ||
      outcome.code == kPlanNoJob) {
    (void)platform::TheOs().WriteOutput(text);
  } else {
    (void)platform::TheOs().WriteError(text);
  }
  return outcome.code;
}
