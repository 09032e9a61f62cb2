// The texts a control has been given: its template text and the most recent ones. A progress
// line is given a text per file, so keeping every one would grow with the product.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pg::ui::model {

class TextHistory {
  public:
    static constexpr std::size_t kRecent = 32;

    void Add(const std::string& text) {
        if (!hasFirst_) {
            first_ = text;
            hasFirst_ = true;
            return;
        }
        if (recent_.size() < kRecent) {
            recent_.push_back(text);
        } else {
            recent_[next_] = text;  // the oldest of the recent ones
            next_ = (next_ + 1) % kRecent;
        }
    }

    // The first text, then the recent ones oldest first.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        if (!hasFirst_) return texts;
        texts.reserve(recent_.size() + 1);
        texts.push_back(first_);
        for (std::size_t i = 0; i < recent_.size(); ++i)
            texts.push_back(recent_[(next_ + i) % recent_.size()]);
        return texts;
    }

  private:
    std::string first_;
    bool hasFirst_ = false;
    std::vector<std::string> recent_;
    std::size_t next_ = 0;  // where the next text goes once recent_ is full
};

}  // namespace pg::ui::model
