#include "tests/windows/keyboard.h"

#include <string>

#include "platform/ui/host.h"

namespace pg::drive {

namespace {

// Keys of the extended set (the arrows beside the typing keys) say so, or they read as the
// number pad's.
bool IsExtended(WORD key) {
    return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

INPUT KeyInput(WORD key, bool release, LONG tag) {
    INPUT input{};
    input.ki.dwExtraInfo = static_cast<ULONG_PTR>(tag);
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags =
        (release ? KEYEVENTF_KEYUP : 0) | (IsExtended(key) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

}  // namespace

Chord ChordOfKey(int key) {
    using pg::ui::Key;
    switch (static_cast<Key>(key)) {
        case Key::Enter:
            return {VK_RETURN};
        case Key::Escape:
            return {VK_ESCAPE};
        case Key::AltF4:
            return {VK_MENU, VK_F4};
        case Key::Tab:
            return {VK_TAB};
        case Key::ShiftTab:
            return {VK_SHIFT, VK_TAB};
        case Key::Space:
            return {VK_SPACE};
        case Key::Left:
            return {VK_LEFT};
        case Key::Right:
            return {VK_RIGHT};
        case Key::Up:
            return {VK_UP};
        case Key::Down:
            return {VK_DOWN};
    }
    return {};
}

Chord ChordOfLetter(char letter, bool alt) {
    const SHORT scan = VkKeyScanA(letter);
    if (scan == -1) return {};
    Chord chord;
    if (alt) chord.push_back(VK_MENU);
    if ((scan & 0x100) != 0) chord.push_back(VK_SHIFT);  // an upper-case letter is Shift+letter
    chord.push_back(static_cast<WORD>(scan & 0xFF));
    return chord;
}

std::string KeySignalName(DWORD driverProcess) {
    return "pgdrive-key-releases-" + std::to_string(driverProcess);
}

namespace {

// Puts the keys into the input queue and waits until the installer has taken each from its
// queue: 1 when it did, 0 when it ended meanwhile, -1 (with why) when the time ran out.
int TypeHalf(const Chord& keys, bool release, LONG tag, HANDLE taken, HANDLE installer, HWND keyed,
             DWORD timeoutMs, std::string& why) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) inputs.push_back(KeyInput(key, release, tag));
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) {
        why = "the input queue took " + std::to_string(sent) + " of " +
              std::to_string(inputs.size()) + " key events (error " +
              std::to_string(GetLastError()) + ")";
        return -1;
    }
    if (taken == nullptr) return 1;  // not waited for
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (std::size_t left = keys.size(); left > 0; --left) {
        const ULONGLONG now = GetTickCount64();
        DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        // A release goes with its window when the window is being destroyed (a dialog that its
        // press ended): it is looked at now and then while waiting.
        if (keyed) wait = wait < 50 ? wait : 50;
        HANDLE either[] = {taken, installer};
        const DWORD woke = WaitForMultipleObjects(2, either, FALSE, wait);
        if (woke == WAIT_OBJECT_0 + 1) return 0;
        if (woke == WAIT_TIMEOUT && keyed && !IsWindow(keyed)) return 1;
        if (woke == WAIT_TIMEOUT && GetTickCount64() < deadline) {
            ++left;  // the same key again
            continue;
        }
        if (woke != WAIT_OBJECT_0) {
            why = "the installer took " + std::to_string(keys.size() - left) + " of " +
                  std::to_string(keys.size()) + (release ? " key releases" : " key presses") +
                  " from its queue";
            return -1;
        }
    }
    return 1;
}

}  // namespace

bool TypeChord(const Chord& chord, HWND keyed, const KeySignals& signals, HANDLE installer,
               DWORD timeoutMs, const std::function<void()>& settle, std::string& why) {
    // Keys of an earlier chord that came up late are not this chord's: they carry an older tag
    // from now on, and what was counted of them before is dropped.
    const LONG tag = InterlockedIncrement(signals.tag);
    while (WaitForSingleObject(signals.presses, 0) == WAIT_OBJECT_0) {
    }
    while (WaitForSingleObject(signals.releases, 0) == WAIT_OBJECT_0) {
    }
    const int pressed =
        TypeHalf(chord, false, tag, signals.presses, installer, nullptr, timeoutMs, why);
    if (pressed <= 0) return pressed == 0;
    settle();
    const bool stays = IsWindow(keyed) && IsWindowVisible(keyed);
    const Chord reversed(chord.rbegin(), chord.rend());
    const int released = TypeHalf(reversed, true, tag, stays ? signals.releases : nullptr,
                                  installer, keyed, timeoutMs, why);
    if (released <= 0) return released == 0;
    settle();
    return true;
}

}  // namespace pg::drive
