// Reading a script: blank lines and lines whose first visible character is # are skipped;
// the rest of a line after its id is the step's text, as written.
#include "platform/script/steps.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/ui/host.h"
#include "platform/win32.h"

namespace pg::script {
namespace {

// Folds case byte by byte through unsigned char, since tolower is undefined for negative values.
// The length never changes, so a position found in the result also fits the original.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits off the first word; 'rest' is what follows one separating blank.
std::string FirstWord(const std::string& s, std::string& rest) {
    std::size_t start = s.find_first_not_of(" \t");
    if (start == std::string::npos) {
        rest.clear();
        return {};
    }
    std::size_t end = s.find_first_of(" \t", start);
    if (end == std::string::npos) {
        // Cleared before s is read again, so a caller must pass two different strings.
        rest.clear();
        return s.substr(start);
    }
    // Drops exactly one blank and keeps any further ones: "type 12  ab" with two blanks before ab
    // ends up with the text " ab".
    rest = s.substr(end + 1);
    return s.substr(start, end - start);
}

// Accepts plain digits only, without a sign. The limit of nine digits keeps the largest value,
// 999999999, within an int, so atoi cannot overflow. On failure id is left as it was.
bool ParseId(const std::string& word, int& id) {
    if (word.empty() || word.size() > 9) return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    id = std::atoi(word.c_str());
    return true;
}

// Turns the two characters \n into a line break, the form the transcript writes them in. Any other
// backslash, including one at the very end, stays as written.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<Step> ParseLine(const std::string& line, std::string& why) {
    std::string rest;
    std::string verb = Lower(FirstWord(line, rest));
    Step step{};
    std::string arg;
    if (verb == "click" || verb == "expect-page") {
        step.kind = verb == "click" ? Step::Kind::Click : Step::Kind::ExpectPage;
        std::string tail;
        if (!ParseId(FirstWord(rest, tail), step.id) ||
            tail.find_first_not_of(" \t") != std::string::npos) {
            why = "expects one control or template id";
            return std::nullopt;
        }
        return step;
    }
    if (verb == "type" || verb == "wait-text") {
        step.kind = verb == "type" ? Step::Kind::Type : Step::Kind::WaitText;
        if (!ParseId(FirstWord(rest, arg), step.id)) {
            why = "expects a control id and a text";
            return std::nullopt;
        }
        step.text = Unescaped(arg);
        if (step.kind == Step::Kind::WaitText && step.text.empty()) {
            why = "expects a text to wait for";
            return std::nullopt;
        }
        return step;
    }
    if (verb == "key") {
        step.kind = Step::Kind::Key;
        std::string name = FirstWord(rest, arg);
        std::string lower = Lower(name);
        static const std::pair<const char*, pg::ui::Key> kKeys[] = {
            {"enter", pg::ui::Key::Enter},
            {"esc", pg::ui::Key::Escape},
            {"alt+f4", pg::ui::Key::AltF4},
            {"tab", pg::ui::Key::Tab},
            {"shift+tab", pg::ui::Key::ShiftTab},
            {"space", pg::ui::Key::Space},
            {"left", pg::ui::Key::Left},
            {"right", pg::ui::Key::Right},
            {"up", pg::ui::Key::Up},
            {"down", pg::ui::Key::Down},
        };
        for (const auto& [keyName, key] : kKeys) {
            if (lower == keyName) {
                step.key = static_cast<int>(key);
                return step;
            }
        }
        // A letter or digit, bare or with Alt: its case is kept for typing into a field.
        if (lower.rfind("alt+", 0) == 0) {
            step.alt = true;
            name = name.substr(4);
        }
        if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
            step.letter = name[0];
            return step;
        }
        why =
            "knows the keys enter, esc, alt+f4, tab, shift+tab, space, left, right, up, down, "
            "a letter or digit and alt+ a letter or digit";
        return std::nullopt;
    }
    if (verb == "keys") {
        // The text as written after one blank, typed one key at a time: blanks count.
        step.kind = Step::Kind::Keys;
        step.text = rest;
        for (char c : step.text) {
            if (static_cast<unsigned char>(c) < 32) {
                why = "types only characters that keys make";
                return std::nullopt;
            }
        }
        if (step.text.empty()) {
            why = "expects a text to type";
            return std::nullopt;
        }
        return step;
    }
    if (verb == "close") {
        step.kind = Step::Kind::Close;
        return step;
    }
    if (verb == "answer") {
        step.kind = Step::Kind::Answer;
        std::string name = Lower(FirstWord(rest, arg));
        if (name == "yes")
            step.id = IDYES;
        else if (name == "no")
            step.id = IDNO;
        else if (name == "ok")
            step.id = IDOK;
        else {
            why = "expects Yes, No or OK";
            return std::nullopt;
        }
        return step;
    }
    if (verb == "browse") {
        step.kind = Step::Kind::Browse;
        std::size_t start = rest.find_first_not_of(" \t");
        step.text = start == std::string::npos ? std::string() : rest.substr(start);
        if (step.text.empty()) {
            why = "expects a folder path or cancel";
            return std::nullopt;
        }
        step.cancel = Lower(step.text) == "cancel";
        return step;
    }
    if (verb == "shot") {
        step.kind = Step::Kind::Shot;
        std::size_t start = rest.find_first_not_of(" \t");
        step.text = start == std::string::npos ? std::string() : rest.substr(start);
        if (step.text.empty()) {
            why = "expects a file name";
            return std::nullopt;
        }
        return step;
    }
    why = "is not a step";
    return std::nullopt;
}

}  // namespace

// Stops at the first line that fails and returns none of the steps before it. A script without
// steps gives an empty list, not nullopt.
std::optional<std::vector<Step>> ParseScript(const std::string& content, std::string& error) {
    std::vector<Step> steps;
    std::istringstream in(content);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number matches the line in
        // the file.
        ++number;
        // getline removes only the line feed; a carriage return left behind would become part of
        // the last word, and "close" would not be recognised.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string why;
        std::optional<Step> step = ParseLine(line, why);
        if (!step) {
            error = "line " + std::to_string(number) + " '" + line + "' " + why;
            return std::nullopt;
        }
        step->line = number;
        step->source = line;
        steps.push_back(std::move(*step));
    }
    return steps;
}

}  // namespace pg::script
