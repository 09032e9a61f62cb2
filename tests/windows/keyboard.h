// Keys as the keyboard gives them: through the system's input queue (SendInput), so that they
// reach the installer's window with the focus and its own dialog loop (IsDialogMessage, the
// controls, DefWindowProc) decides what each does, reading Shift and Alt as it would for a
// person's keys.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace pg::drive {

// The virtual keys of one keystroke, pressed in this order and released in the reverse order.
using Chord = std::vector<WORD>;

// The chord of a script key (pg::ui::Key), or of a character a key types (with Alt, a letter or
// digit); empty for a character the keyboard layout cannot type.
Chord ChordOfKey(int key);
Chord ChordOfLetter(char letter, bool alt);

// The names of the two semaphores the watch DLL releases, once for every key press and once for
// every key release the installer takes from its queue; handed to the installer in this
// environment variable (the presses' name, the releases' name being it with "-up" added).
constexpr const char* kKeySignalVariable = "PGDRIVE_KEY_SIGNAL";
std::string KeySignalName(DWORD driverProcess);

struct KeySignals {
    HANDLE presses;
    HANDLE releases;
    volatile LONG* tag;  // in the memory shared with the watch DLL
};

// Types a chord as a person does: the keys go down, and only once the installer has taken
// every press from its queue and handled it (settle returns when it has) do they come up again.
// Each half goes to whichever window has the focus when it is typed. When the presses closed
// 'keyed' (a page or dialog that ended, or is being destroyed while the releases wait), the
// releases go to whatever is there then, or nowhere, and are not waited for. False, with a reason,
// when the keys were not taken in time; true when the installer ended meanwhile.
bool TypeChord(const Chord& chord, HWND keyed, const KeySignals& signals, HANDLE installer,
               DWORD timeoutMs, const std::function<void()>& settle, std::string& why);

}  // namespace pg::drive
