// The copy of the paging-file list in qv\XP, which may be the only one left
// of a list that the main application switched off: qvstage deletes it only
// when the machine's own list holds the same strings, and keeps any copy
// it cannot read as a list and compare.
#ifndef QVA_STAGE_SAVED_COPY_H_
#define QVA_STAGE_SAVED_COPY_H_

#include <string>

struct SavedCopy {
  // qv\XP holds a PagingFiles value, or may: one that could not be read
  // counts as there. A key without one holds nothing of a list, and is
  // left as it stands.
  bool there = false;
  bool may_go = true;    // it is no list, or one the machine holds too
  bool empty = false;    // it holds not one string
  std::string why_kept;  // when it may not go: which value, and why
};

// Looks at qv\XP and at the machine's list; changes nothing.
SavedCopy LookAtSavedCopy();

#endif  // QVA_STAGE_SAVED_COPY_H_
