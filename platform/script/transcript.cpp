// The transcript writer: an event listener of the model that appends one line per event.
#include "platform/script/transcript.h"

#include <cstdio>
#include <mutex>

namespace pg::script {
namespace {

struct Transcript {
    std::mutex control;  // opening and closing
    std::mutex mutex;    // the file
    std::FILE* file = nullptr;
    int listener = 0;
};

Transcript& T() {
    static Transcript* transcript = new Transcript;
    return *transcript;
}

std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')  // a tab separates fields: one inside a text is written as \t
            out += "\\t";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string TranscriptLine(const pg::ui::Event& event) {
    std::string line = event.kind;
    for (const std::string& field : event.fields) {
        line += '\t';
        line += Escaped(field);
    }
    return line;
}

static void CloseLocked() {
    if (T().listener) {
        pg::ui::RemoveEventListener(T().listener);  // waits for a delivery in progress
        T().listener = 0;
    }
    std::lock_guard guard(T().mutex);
    if (T().file) {
        std::fclose(T().file);
        T().file = nullptr;
    }
}

bool OpenTranscript(const std::string& file) {
    std::lock_guard control(T().control);
    CloseLocked();
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    {
        std::lock_guard guard(T().mutex);
        T().file = f;
    }
    T().listener = pg::ui::AddEventListener([](const pg::ui::Event& event) {
        std::string line = TranscriptLine(event) + "\n";
        std::lock_guard guard(T().mutex);
        if (!T().file) return;
        std::fwrite(line.data(), 1, line.size(), T().file);
        std::fflush(T().file);
    });
    return true;
}

void CloseTranscript() {
    std::lock_guard control(T().control);
    CloseLocked();
}

}  // namespace pg::script
