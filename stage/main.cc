// qvstage's entry logic: the command line read, the command run, what it
// says written to the stream that fits its code.
#include <string>
#include <vector>

#include "platform/os.h"
#include "stage/commands.h"
#include "stage/stage.h"

namespace {

// One line per command and option, as /? prints it; a usage error prints
// it too, after what was wrong.
constexpr char kUsage[] =
    "usage: qvstage COMMAND [OPTION...]\r\n"
    "  stage     stage a job for qva.exe from this machine's own facts, in\r\n"
    "            place of any earlier one; its options:\r\n"
    "    /restart    restart Windows at the end, forced\r\n"
    "    /shutdown   shut Windows down at the end, forced\r\n"
    "    /reminder   remind the user to restart Windows at the end\r\n"
    "    /scandisk   98/ME: run the disk checker before the defragmenter\r\n"
    "    /paging     paging back on (98/ME), or the machine's paging-file\r\n"
    "                list kept for the run to write back (2000/XP)\r\n"
    "    /report     keep a record of the run in qv\\LastRun\r\n"
    "  plan      say what the next log-on's qva.exe will do with the job\r\n"
    "            staged now, changing nothing: exit code 0 when it runs as\r\n"
    "            staged, 6 with warnings, 7 with no job\r\n"
    "  record    print the record of the last run, qv\\LastRun\r\n"
    "  remove    remove the staged job: its shortcuts, then its settings\r\n"
    "            and a saved list the machine holds too\r\n"
    "  /?        print this text (also -? and /help)\r\n"
    "Commands and options may be written in any case, an option with -\r\n"
    "for /.\r\n";

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// False, with the offending word, on one it does not know.
bool ReadChoices(const std::vector<std::string>& words, Choices* choices,
                 std::string* unknown) {
  // Word 0 is the program and word 1 the command, so options start at 2. Choices read before an
  // unknown word stay set, but Run drops them all on false.
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word without a leading slash or dash, or a lone "/", gets an empty name, which matches no
    // option and so ends up as unknown. "-Restart" becomes "restart".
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
  if (command == "/?" || command == "-?" || command == "/help" ||
      command == "-help") {
    return words.size() > 2
               ? Fail(kStageUsage, command + " takes no option.\r\n" + kUsage)
               : Outcome{kStageDone, kUsage, true};
  }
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

// Splits at blanks and tabs outside quotes, and drops the quotes themselves. A quote may open in
// the middle of a word: a"b c"d is the one word ab cd. A backslash has no special meaning, so it
// cannot escape a quote.
std::vector<std::string> CommandWords(const std::string& command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (const char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      // Set by the quote alone, so that "" still counts as a word, though an empty one.
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      // In a run of blanks only the first ends a word; the others find in_word false and add
      // nothing.
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  // The last word has no blank after it to end it. A quote left open takes in the rest of the
  // line.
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
