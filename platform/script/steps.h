// The steps of a script file, one a line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pg::script {

struct Step {
    enum class Kind { Click, Type, Key, Keys, Close, Answer, Browse, WaitText, ExpectPage, Shot };
    Kind kind;
    int line = 0;        // in the file, from 1
    std::string source;  // the line as written, for messages
    int id = 0;          // click, type, wait-text, expect-page; the button of answer
    std::string text;    // type, keys, wait-text (with \n as a line break), browse, shot
    int key = 0;         // pg::ui::Key, unless 'letter' is set
    char letter = 0;     // key: a letter or digit key, with 'alt' or bare
    bool alt = false;
    bool cancel = false;  // browse cancel
};

// Parses a script; on a line it cannot read, returns nullopt and sets error to a message
// naming that line.
std::optional<std::vector<Step>> ParseScript(const std::string& content, std::string& error);

}  // namespace pg::script
