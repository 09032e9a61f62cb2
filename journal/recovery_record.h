// The run's recovery record: a file beside the uninstall file that lists, as the run goes,
// what the run has created so far. The journal lives in memory, so a run that is killed would
// otherwise leave its files listed nowhere; the next run into the folder takes the record's
// entries into its own journal as the oldest ones, and the uninstaller undoes them too.
//
// The record is the uninstall file's format: the header, then one "kind path" line per
// created thing, oldest first. An entry is written only after its thing was created by the
// run (the journal's own rule), so the record never names what was there before.
#pragma once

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
    char path[kPathSize] = {};
};
extern RecoveryRecord g_recoveryRecord;

// Opens the record of a run into targetDir, whose journal *head holds nothing yet. A record
// that a killed run left there is taken in: its entries are pushed, oldest first, and stay in
// the record. A record that cannot be opened leaves the run without one.
void OpenRecoveryRecord(RecoveryRecord* record, const char* targetDir, JournalEntry** head);

// Adds one created thing to the record, when it is open.
void NoteInRecoveryRecord(RecoveryRecord* record, int kind, const char* path);

// Ends the run's record, whichever way the run ended: closed and deleted.
void CloseRecoveryRecord(RecoveryRecord* record);
