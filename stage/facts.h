// What a job is staged from: the choices on the command line and the
// machine's own facts, gathered before anything is written.
#ifndef QVA_STAGE_FACTS_H_
#define QVA_STAGE_FACTS_H_

#include <cstdint>
#include <string>

#include "run/versions.h"
#include "stage/outcome.h"

struct Choices {
  bool restart = false;
  bool shutdown = false;
  bool reminder = false;
  bool scandisk = false;
  bool paging = false;
  bool report = false;
};

struct Facts {
  const WindowsVersion* windows = nullptr;
  std::string win_ver;  // in the user's locale
  std::string win_dir;
  std::string boot_drive;
  std::string startup_folder;
  std::string qva;
  std::string paging_list;  // the machine's, NUL-separated; only with paging
  bool copy_there = false;  // qv\XP holds a list, which the machine holds too
};

// Every fact, or why this machine cannot take the job (kStageUnfit), with
// nothing written: also a copy in qv\XP that must not be lost; or which
// fact Windows refused to give (kStageRefused), again with nothing written.
Outcome GatherFacts(const Choices& choices, Facts* facts);

// Said where no source names the user's Startup folder (ShellStartupFolder).
inline constexpr char kNoShellStartupFolder[] =
    "The shell names no Startup folder for this user";

#endif  // QVA_STAGE_FACTS_H_
