// The run's recovery record: a file beside the uninstall file that lists, as the run goes,
// what the run has created so far. The journal lives in memory, so a run that is killed would
// otherwise leave its files listed nowhere; the next run into the folder takes the record's
// entries into its own journal as the oldest ones, and the uninstaller undoes them too.
//
// The record is the uninstall file's format: the header, then one "kind path" line per
// created thing, oldest first. An entry is written only after its thing was created by the
// run (the journal's own rule), so the record never names what was there before.
//
// A run that completed but could not write its uninstall file whole keeps its record, marked
// by kCommittedRunHeader: the next run writes it into the uninstall file as a block of its
// own (never into its journal, so that its rollback leaves the finished install alone), and
// the uninstaller undoes it like any block.
#pragma once

#include <cstdint>

#include "engine/paths.h"
#include "journal/journal.h"
#include "platform/win32.h"

// The record's name in the target folder.
inline constexpr const char kRecoveryRecordName[] = "PG.REC";

// The record of the run in progress. RunInstall opens it before its walk and closes it on
// every way out; JournalPush notes each entry in it while it is open. The worker thread alone
// touches it.
struct RecoveryRecord {
    HANDLE file = INVALID_HANDLE_VALUE;  // open from OpenRecoveryRecord to CloseRecoveryRecord
    bool committed = false;              // marked as a committed run's: kept when closed
    char path[kPathSize] = {};
};
extern RecoveryRecord g_recoveryRecord;

// Opens the record of a run into targetDir, whose journal *head holds nothing yet. A record
// that a killed run left there is taken in: its entries are pushed, oldest first, and stay in
// the record. A committed run's record is appended to the uninstall file and the record begun
// afresh; when that append fails, the record stays as it is and the run goes without one, as
// it does when the record cannot be opened. False, with nothing changed and the record's
// length in *tooLarge, for a record larger than kMaxUninstallFileBytes.
bool OpenRecoveryRecord(RecoveryRecord* record, const char* targetDir, JournalEntry** head,
                        std::uint64_t* tooLarge);

// Adds one created thing to the record, when it is open.
void NoteInRecoveryRecord(RecoveryRecord* record, int kind, const char* path);

// Marks the open record as that of a committed run, for a run whose uninstall file was not
// written whole: its first line is rewritten in place, which needs no room on the disk.
void MarkRecoveryRecordCommitted(RecoveryRecord* record);

// Ends the run's record, whichever way the run ended: closed, and deleted unless marked.
void CloseRecoveryRecord(RecoveryRecord* record);
