// The transcript (PGSETUP_TRANSCRIPT): one event a line, fields separated by a tab, line
// breaks inside texts written as the two characters \n, flushed per line.
#pragma once

#include <string>

#include "platform/ui/host.h"

namespace pg::script {

// The line of one event, without its line end.
std::string TranscriptLine(const pg::ui::Event& event);

// Opens the file and records every event of the model from now on; false when the file
// cannot be opened.
bool OpenTranscript(const std::string& file);
// Stops recording and closes the file (nothing when none is open).
void CloseTranscript();

}  // namespace pg::script
